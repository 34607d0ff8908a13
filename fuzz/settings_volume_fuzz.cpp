// The settings file as read at start-up: only the volume is taken from it.
#include <cstdlib>
#include <string>

#include "audio/system_volume.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t volume = wavelark::initial_volume_percent(std::string(wavelark::fuzz::as_text(data, size)));
    if (volume > 100) std::abort();
    return 0;
}
