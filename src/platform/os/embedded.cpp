/*
 * Exposes the font and the certificate bundle linked into the program as byte spans, each running
 * from its start symbol up to its end symbol.
 */
#include "platform/os/embedded.hpp"

extern "C" {
extern const uint8_t wavelark_font_start[];
extern const uint8_t wavelark_font_end[];
extern const uint8_t wavelark_ca_bundle_start[];
extern const uint8_t wavelark_ca_bundle_end[];
}

namespace wavelark {

std::span<const uint8_t> embedded_font() {
    return {wavelark_font_start, static_cast<size_t>(wavelark_font_end - wavelark_font_start)};
}

std::span<const uint8_t> embedded_ca_bundle() {
    return {wavelark_ca_bundle_start, static_cast<size_t>(wavelark_ca_bundle_end - wavelark_ca_bundle_start)};
}

}  // namespace wavelark
