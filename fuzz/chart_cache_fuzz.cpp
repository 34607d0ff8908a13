// The chart cache file: whatever it holds, a store read from it writes back and reads the same.
#include <cstdlib>

#include "engine/trending/trending_store.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto store = wavelark::read_trending_store(wavelark::fuzz::as_text(data, size));
    if (!store) return 0;
    auto again = wavelark::read_trending_store(wavelark::write_trending_store(*store));
    if (!again || !(*again == *store)) std::abort();
    (void)wavelark::chart_list_for_vietnam(*store);
    (void)wavelark::chart_list_for_global(*store);
    return 0;
}
