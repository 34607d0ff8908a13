#include "platform/os/log.hpp"

#include <unistd.h>

#include <string>

#include "platform/os/files.hpp"

namespace wavelark {
namespace {

void write_line(int fd, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    // A closed or broken stream is not worth ending the program for.
    (void)write_fd_all(fd, text);
}

}  // namespace

void log_line(std::string_view line) { write_line(STDERR_FILENO, line); }
void print_line(std::string_view line) { write_line(STDOUT_FILENO, line); }

}  // namespace wavelark
