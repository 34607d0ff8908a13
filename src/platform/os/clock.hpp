#pragma once
// The one monotonic clock of the program: every instant it reads and every wait it makes on time
// (the frame timer, the start-up guards, the stream cache's lifetime, the cover retries, the player's
// instants and the pauses of its stop sequence, the bounds of child processes, the input and window
// pacing) goes through this interface, handed in explicitly like the tool runner, so a test steps
// time instead of waiting for it.
#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>

namespace wavelark {

class MonotonicClock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Duration = Instant::duration;

    virtual ~MonotonicClock() = default;
    virtual Instant now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Returns at once when `deadline` has passed.
    virtual void sleep_until(Instant deadline) = 0;
    // Waits until one of `fds` is ready or `deadline` has passed (none: no bound), as ::poll does:
    // the number of ready descriptors, 0 once the deadline has passed, -1 with errno on failure.
    virtual int poll_until(std::span<pollfd> fds, std::optional<Instant> deadline) = 0;
};

// The steady clock and real sleeps. Holds no state: one instance serves the whole program. Only the
// program's entry point asks for it; everything else is handed a clock.
std::shared_ptr<MonotonicClock> system_monotonic_clock();

}  // namespace wavelark
