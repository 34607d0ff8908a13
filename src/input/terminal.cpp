#include "input/terminal.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "input/key_tables.hpp"

namespace wavelark {

void terminal_input_loop(InputSender tx, int fd) {
    std::array<uint8_t, 4096> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // end of input or a closed stream: the other sources go on
        for (ssize_t i = 0; i < got; ++i) {
            if (auto action = terminal_byte_action(buffer[static_cast<size_t>(i)])) (void)tx.send(*action);
        }
    }
}

}  // namespace wavelark
