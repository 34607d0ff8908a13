#pragma once
// The monotonic clock and the sleeps of the code that times outside programs (the player's
// instants, the pauses of its stop sequence, the mixer thread's delay), behind an interface handed
// in like the tool runner: a test steps time instead of waiting for it.
#include <chrono>
#include <memory>

namespace wavelark {

class MonotonicClock {
public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~MonotonicClock() = default;
    virtual Instant now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The steady clock and real sleeps. Holds no state: one instance serves the whole program.
std::shared_ptr<MonotonicClock> system_monotonic_clock();

}  // namespace wavelark
