// What yt-dlp prints: the first address line, invalid UTF-8 mended.
#include <cstdlib>

#include "engine/stream_resolver/ytdlp.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto text = wavelark::fuzz::as_text(data, size);
    auto line = wavelark::first_http_line(text);
    if (line && !line->starts_with("http")) std::abort();
    (void)wavelark::utf8_lossy(text);
    return 0;
}
