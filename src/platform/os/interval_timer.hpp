#pragma once
// A periodic timer whose first tick completes at once. Each next deadline is the previous deadline
// plus the period, so ticks that are late fire back to back until the schedule has caught up. The
// schedule starts at the first tick, so a timer made early does not count the time until it is
// first used as late ticks.
#include <memory>
#include <utility>

#include "platform/os/clock.hpp"

namespace wavelark {

class IntervalTimer {
public:
    IntervalTimer(std::shared_ptr<MonotonicClock> clock, MonotonicClock::Duration period)
        : clock_(std::move(clock)), period_(period) {}

    void tick() {
        if (!started_) next_ = clock_->now();
        started_ = true;
        clock_->sleep_until(next_);
        next_ += period_;
    }

private:
    std::shared_ptr<MonotonicClock> clock_;
    MonotonicClock::Duration period_;
    MonotonicClock::Instant next_{};
    bool started_ = false;  // the schedule starts at the first tick
};

}  // namespace wavelark
