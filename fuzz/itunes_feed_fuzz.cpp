// The iTunes chart feeds.
#include "engine/trending/itunes_feed.hpp"
#include "fuzz_input.hpp"
#include "platform/formats/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = wavelark::parse_json(wavelark::fuzz::as_text(data, size));
    // Input that is not valid JSON ends the run here.
    if (!document) return 0;
    // Each parsed document goes through the feed parser once per region code, "vn" and then "us".
    for (const char* region : {"vn", "us"}) {
        auto tracks = wavelark::parse_itunes_feed(*document, region);
        if (tracks) (void)wavelark::chart_entries_to_tracks(*tracks);
    }
    return 0;
}
