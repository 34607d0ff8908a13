// Tidal's playback information answers, their base64 manifest inside.
#include "engine/tidal/tidal_stream.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)wavelark::stream_url_from_playback_info(wavelark::fuzz::as_text(data, size));
    return 0;
}
