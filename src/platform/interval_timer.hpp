#pragma once
// A periodic timer whose first tick completes at once. Each next deadline is the previous deadline
// plus the period, so ticks that are late fire back to back until the schedule has caught up. The
// schedule starts at the first tick, so a timer made early does not count the time until it is
// first used as late ticks.
#include <chrono>
#include <optional>
#include <thread>

namespace wavelark {

class IntervalTimer {
public:
    using Clock = std::chrono::steady_clock;

    explicit IntervalTimer(Clock::duration period) : period_(period) {}

    void tick() {
        if (!next_) next_ = Clock::now();
        std::this_thread::sleep_until(*next_);
        *next_ += period_;
    }

private:
    Clock::duration period_;
    std::optional<Clock::time_point> next_;  // none until the first tick
};

}  // namespace wavelark
