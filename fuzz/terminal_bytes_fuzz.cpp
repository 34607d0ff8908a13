// Bytes on standard input, read by the terminal thread until the end of input.
#include <unistd.h>

#include "fuzz_input.hpp"
#include "input/input.hpp"
#include "input/terminal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;  // stays within one pipe buffer
    const int fd = wavelark::fuzz::pipe_holding(data, size, 0);
    if (fd < 0) return 0;
    auto [tx, rx] = wavelark::make_unbounded_channel<wavelark::InputAction>();
    wavelark::terminal_input_loop(tx, fd);
    ::close(fd);
    return 0;
}
