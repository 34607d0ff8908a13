// LRC lyrics, from the lyrics service or the lyrics cache.
#include "engine/lyrics/lrc_parser.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto lines = wavelark::parse_lrc(wavelark::fuzz::as_text(data, size));
    wavelark::sort_lyric_lines(lines);
    return 0;
}
