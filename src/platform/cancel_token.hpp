#pragma once
// Set once when the runtime is torn down; long waits (HTTP transfers, child processes) poll it.
#include <atomic>

namespace wavelark {

class CancelToken {
public:
    bool cancelled() const { return flag_.load(std::memory_order_acquire); }
    void cancel() { flag_.store(true, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

}  // namespace wavelark
