#pragma once
// Files compiled into the program: the font and the root certificate bundle.
#include <cstddef>
#include <cstdint>
#include <span>

namespace wavelark {

std::span<const uint8_t> embedded_font();
std::span<const uint8_t> embedded_ca_bundle();

}  // namespace wavelark
