// Bytes on standard input, read by the terminal thread until the end of input.
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_input.hpp"
#include "input/input.hpp"
#include "input/terminal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;  // stays within one pipe buffer
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(ends[1], data + written, size - written);
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    ::close(ends[1]);
    auto [tx, rx] = wavelark::make_unbounded_channel<wavelark::InputAction>();
    wavelark::terminal_input_loop(tx, ends[0]);
    ::close(ends[0]);
    return 0;
}
