#pragma once
// A private X server for window tests. Xvfb picks a free display number itself and writes it once
// it accepts clients, so parallel tests never share or wait for a display.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/os/files.hpp"
#include "platform/os/process.hpp"

namespace wavelark::test {

class XvfbServer {
public:
    XvfbServer() {
        if (!path_exists("/usr/bin/Xvfb")) return;
        auto child = spawn_process({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"},
                                   SpawnOptions{Stdio::Null, Stdio::Pipe, Stdio::Null, false});
        if (!child) return;
        child_ = std::move(*child);
        std::string number;
        char c = 0;
        pollfd ready{child_->stdout_fd(), POLLIN, 0};
        while (::poll(&ready, 1, 10000) == 1 && ::read(child_->stdout_fd(), &c, 1) == 1 && c != '\n') number += c;
        if (!number.empty() && c == '\n') display_ = ":" + number;
    }
    ~XvfbServer() {
        if (!child_) return;
        child_->signal(SIGTERM);
        (void)child_->wait();
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N" once the server runs; empty when Xvfb is missing or did not start.
    const std::string& display() const { return display_; }

private:
    std::optional<ChildProcess> child_;
    std::string display_;
};

}  // namespace wavelark::test
