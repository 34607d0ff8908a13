// Input event records as the gamepad device delivers them, fragments included, through a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "fuzz_input.hpp"
#include "input/gamepad.hpp"
#include "input/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;  // stays within one pipe buffer
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(ends[1], data + written, size - written);
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    ::close(ends[1]);
    auto [tx, rx] = wavelark::make_unbounded_channel<wavelark::InputAction>();
    wavelark::GamepadState state;
    const std::array<int, 1> fds{ends[0]};
    while (wavelark::gamepad_pass(fds, state, tx)) {
    }
    ::close(ends[0]);
    return 0;
}
