#pragma once
// Set once when the runtime is torn down. Long waits (HTTP transfers, child processes) either poll
// it or register a wake-up that ends their wait at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace wavelark {

class CancelToken {
public:
    // Removes its wake-up when it goes; after that the wake-up is never run.
    class Registration {
    public:
        Registration() = default;
        Registration(const CancelToken* token, uint64_t id) : token_(token), id_(id) {}
        Registration(Registration&& other) noexcept
            : token_(std::exchange(other.token_, nullptr)), id_(other.id_) {}
        Registration& operator=(Registration&&) = delete;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() {
            if (token_ == nullptr) return;
            std::lock_guard lock(token_->mutex_);
            token_->wakers_.erase(id_);
        }

    private:
        const CancelToken* token_ = nullptr;
        uint64_t id_ = 0;
    };

    bool cancelled() const { return flag_.load(std::memory_order_acquire); }

    // Sets the flag, then runs each registered wake-up once.
    void cancel() {
        flag_.store(true, std::memory_order_release);
        std::lock_guard lock(mutex_);
        for (auto& [id, wake] : wakers_) wake();
        wakers_.clear();
    }

    // Runs `wake` (which must not block) when the token is cancelled. A wait registers before it
    // looks at cancelled(), so a cancellation in between is never missed.
    [[nodiscard]] Registration on_cancel(std::function<void()> wake) const {
        std::lock_guard lock(mutex_);
        const uint64_t id = next_id_++;
        wakers_.emplace(id, std::move(wake));
        return Registration(this, id);
    }

private:
    std::atomic<bool> flag_{false};
    mutable std::mutex mutex_;
    mutable std::map<uint64_t, std::function<void()>> wakers_;
    mutable uint64_t next_id_ = 0;
};

}  // namespace wavelark
