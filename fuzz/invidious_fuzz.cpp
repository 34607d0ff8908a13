// Invidious answers: the search list and a video's formats.
#include "engine/stream_resolver/invidious.hpp"
#include "fuzz_input.hpp"
#include "platform/formats/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = wavelark::parse_json(wavelark::fuzz::as_text(data, size));
    if (!value) return 0;
    (void)wavelark::first_search_video_id(*value);
    (void)wavelark::best_audio_format_url(*value);
    return 0;
}
