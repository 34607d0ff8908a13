#include "platform/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace wavelark {
namespace {

void write_all(int fd, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a closed or broken stream is not worth ending the program for
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace

void log_line(std::string_view line) { write_all(STDERR_FILENO, line); }
void print_line(std::string_view line) { write_all(STDOUT_FILENO, line); }

}  // namespace wavelark
