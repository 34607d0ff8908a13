// InnerTube answers: the video id of a search and the audio format of a player answer.
#include "engine/stream_resolver/innertube.hpp"
#include "fuzz_input.hpp"
#include "platform/formats/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = wavelark::parse_json(wavelark::fuzz::as_text(data, size));
    if (!value) return 0;
    (void)wavelark::find_video_id(*value);
    (void)wavelark::choose_audio_format(*value);
    return 0;
}
