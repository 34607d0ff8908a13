#pragma once
// Looks through /proc for processes a test started: by a word of their command line, or as this
// test program's children (zombies included, so a child left unreaped is found too).
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/text_files.hpp"

namespace wavelark::test {

// Live processes (not zombies, whose command line is empty) with `word` as one of their arguments.
inline std::vector<pid_t> processes_with_argument(const std::string& word) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = read_text_file(entry.path() / "cmdline");
        size_t start = 0;
        while (start < cmdline.size()) {
            const size_t end = cmdline.find('\0', start);
            if (cmdline.substr(start, end - start) == word) {
                found.push_back(static_cast<pid_t>(std::atol(name.c_str())));
                break;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return found;
}

// Every process, ended or not, whose parent is this test program.
inline std::vector<pid_t> children_of_this_process() {
    std::vector<pid_t> found;
    const std::string self = std::to_string(::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_text_file(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name: " state ppid ..."
        const size_t ppid_start = stat.find(' ', close + 2);
        if (ppid_start == std::string::npos) continue;
        const size_t ppid_end = stat.find(' ', ppid_start + 1);
        if (stat.substr(ppid_start + 1, ppid_end - ppid_start - 1) == self) {
            found.push_back(static_cast<pid_t>(std::atol(name.c_str())));
        }
    }
    return found;
}

}  // namespace wavelark::test
