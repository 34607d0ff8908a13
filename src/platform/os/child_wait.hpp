#pragma once
// The waits on a started child that both the open-ended waits and the runs to completion are made
// of: a look at the child between short pauses on the clock, a cancel that ends a pause at once,
// and the kill that ends a child with the group it leads.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/os/cancel_token.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/process.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

// A descriptor that becomes readable when the token is cancelled, so that a wait on a child wakes
// at once instead of noticing on its next turn. Without a token, or when no descriptor can be
// made, fd() is -1 and a wait notices on its next look.
class CancelWake {
public:
    explicit CancelWake(const CancelToken* cancel);
    ~CancelWake();
    CancelWake(const CancelWake&) = delete;
    CancelWake& operator=(const CancelWake&) = delete;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::optional<CancelToken::Registration> registration_;
};

// The first pause between two looks at a child that has not ended yet; it doubles up to the last.
// Most tools end within a millisecond or two, and a wait of seconds costs 50 looks a second.
inline constexpr std::chrono::milliseconds kFirstLook{1};
inline constexpr std::chrono::milliseconds kLongestLook{20};

// The next pause after one in which nothing happened.
inline std::chrono::milliseconds longer_look(std::chrono::milliseconds pause) {
    return std::min(pause * 2, kLongestLook);
}

// One look at a child without waiting: the raw wait status of its end (or of whatever else the
// look reports), none while it runs on.
using ChildLook = std::function<Result<std::optional<int>>()>;

// Looks at the child until `look` reports a status, and returns it: none (the child still runs)
// once `deadline` has passed on `clock` or `cancel` is set. `wake_fd` is the cancel token's
// wake-up descriptor (-1: none), so a cancellation ends the pause at once.
Result<std::optional<int>> wait_within(const ChildLook& look, MonotonicClock& clock,
                                       std::optional<MonotonicClock::Instant> deadline, const CancelToken* cancel,
                                       int wake_fd);

// Ends the child and every process of the group it leads, then reaps it. A child that leads no
// group is not hurt by the group signal: no group has its id but its own.
Result<int> kill_and_reap(RunningChild& child);

}  // namespace wavelark
