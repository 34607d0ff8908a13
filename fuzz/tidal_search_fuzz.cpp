// Tidal's search answers.
#include "engine/tidal/tidal_search.hpp"
#include "fuzz_input.hpp"

// Every input goes to the search parser with a fixed image base; only crashes and sanitizer
// reports count.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)wavelark::parse_search_response(wavelark::fuzz::as_text(data, size), "https://resources.tidal.test/images");
    return 0;
}
