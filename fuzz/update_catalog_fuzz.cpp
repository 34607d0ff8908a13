// The update catalog.
#include "fuzz_input.hpp"
#include "platform/os/settings.hpp"
#include "updater/catalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and shared by every run, so each input meets the same default-constructed
    // settings.
    static const wavelark::Settings settings;
    (void)wavelark::update_info_from_catalog(wavelark::fuzz::as_text(data, size), settings);
    return 0;
}
