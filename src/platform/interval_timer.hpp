#pragma once
// A periodic timer whose first tick completes at once. Each next deadline is the previous deadline
// plus the period, so ticks that are late fire back to back until the schedule has caught up.
#include <chrono>
#include <thread>

namespace wavelark {

class IntervalTimer {
public:
    using Clock = std::chrono::steady_clock;

    explicit IntervalTimer(Clock::duration period) : period_(period), next_(Clock::now()) {}

    void tick() {
        std::this_thread::sleep_until(next_);
        next_ += period_;
    }

private:
    Clock::duration period_;
    Clock::time_point next_;
};

}  // namespace wavelark
