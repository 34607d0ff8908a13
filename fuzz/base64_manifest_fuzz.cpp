// Base64 text and the manifest record it carries, each on its own and chained.
#include "engine/tidal/base64.hpp"
#include "engine/tidal/playback_manifest.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text = wavelark::fuzz::as_text(data, size);
    (void)wavelark::read_playback_manifest(text);
    if (auto decoded = wavelark::decode_base64(text)) (void)wavelark::read_playback_manifest(*decoded);
    return 0;
}
