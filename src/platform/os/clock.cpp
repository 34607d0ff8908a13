#include "platform/os/clock.hpp"

#include <algorithm>
#include <climits>
#include <thread>

namespace wavelark {
namespace {

class SystemClock final : public MonotonicClock {
public:
    Instant now() override { return std::chrono::steady_clock::now(); }
    // std::this_thread::sleep_for resumes after a signal until the whole time has passed.
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void sleep_until(Instant deadline) override { std::this_thread::sleep_until(deadline); }
    int poll_until(std::span<pollfd> fds, std::optional<Instant> deadline) override {
        int timeout_ms = -1;
        if (deadline) {
            // Rounded up: a wait never ends before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now()).count();
            timeout_ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        return ::poll(fds.data(), fds.size(), timeout_ms);
    }
};

}  // namespace

std::shared_ptr<MonotonicClock> system_monotonic_clock() {
    static const std::shared_ptr<MonotonicClock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace wavelark
