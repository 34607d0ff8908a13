// Input event records as the gamepad device delivers them, fragments included, through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "fuzz_input.hpp"
#include "input/gamepad.hpp"
#include "input/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;  // stays within one pipe buffer
    const int fd = wavelark::fuzz::pipe_holding(data, size, O_NONBLOCK);
    if (fd < 0) return 0;
    auto [tx, rx] = wavelark::make_unbounded_channel<wavelark::InputAction>();
    wavelark::GamepadState state;
    const std::array<int, 1> fds{fd};
    while (wavelark::gamepad_pass(fds, state, tx)) {
    }
    ::close(fd);
    return 0;
}
