#include "platform/clock.hpp"

#include <thread>

namespace wavelark {
namespace {

class SystemClock final : public MonotonicClock {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    // std::this_thread::sleep_for resumes after a signal until the whole time has passed.
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void sleep_until(Instant deadline) override { std::this_thread::sleep_until(deadline); }
};

}  // namespace

std::shared_ptr<MonotonicClock> system_monotonic_clock() {
    static const std::shared_ptr<MonotonicClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace wavelark
