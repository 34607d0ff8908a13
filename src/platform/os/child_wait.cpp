/*
 * Waits on a child by repeating a non-blocking look, with pauses that double from 1 ms up to 20 ms
 * (1, 2, 4, 8, 16, 20, 20...). Each pause is a poll on the clock that the eventfd of CancelWake
 * cuts short on cancellation. kill_and_reap ends a child that outlived its wait.
 */
#include "platform/os/child_wait.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace wavelark {

CancelWake::CancelWake(const CancelToken* cancel) {
    if (cancel == nullptr) return;
    // Non-blocking, so the cancel callback's write never stalls the cancelling thread; nothing
    // reads the counter, so once written the descriptor stays readable.
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) return;
    registration_.emplace(cancel->on_cancel([fd = fd_] {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }));
}

CancelWake::~CancelWake() {
    registration_.reset();  // no wake-up writes to the descriptor once it is closed
    if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<int>> wait_within(const ChildLook& look, MonotonicClock& clock,
                                       std::optional<MonotonicClock::Instant> deadline, const CancelToken* cancel,
                                       int wake_fd) {
    std::chrono::milliseconds pause = kFirstLook;
    for (;;) {
        auto status = look();
        if (!status) return std::unexpected(status.error());
        if (*status) return *status;
        // The look comes before the cancel and deadline checks, so a child that has already ended
        // is reported rather than dropped.
        if (cancel != nullptr && cancel->cancelled()) return std::optional<int>{};
        const auto now = clock.now();
        auto until = now + pause;
        if (deadline) {
            if (now >= *deadline) return std::optional<int>{};
            until = std::min(until, *deadline);
        }
        pollfd wake{wake_fd, POLLIN, 0};
        (void)clock.poll_until(std::span(&wake, wake_fd >= 0 ? 1 : 0), until);
        pause = longer_look(pause);
    }
}

Result<int> kill_and_reap(RunningChild& child) {
    child.signal(SIGKILL, true);
    child.signal(SIGKILL);
    return child.wait();  // SIGKILL cannot be caught or ignored: the end follows at once
}

}  // namespace wavelark
