#include "platform/runtime.hpp"

#include <chrono>
#include <exception>
#include <string>

#include "platform/log.hpp"

namespace wavelark {

namespace {

constexpr auto kIdleRetire = std::chrono::seconds(10);

// A job that throws ends alone: the frame loop and the other jobs go on.
void run_job(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& error) {
        log_line(std::string("[Native] Background job failed: ") + error.what());
    } catch (...) {
        log_line("[Native] Background job failed");
    }
}

}  // namespace

Runtime::Runtime(size_t max_threads) : max_threads_(max_threads == 0 ? 1 : max_threads) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
    if (idle_ > 0) {
        work_ready_.notify_one();
        return;
    }
    if (threads_ < max_threads_) {
        ++threads_;
        std::thread([this] { worker_loop(); }).detach();
    }
    // Otherwise a busy thread takes the job when it finishes its current one.
}

void Runtime::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (queue_.empty() && !stopping_) {
            ++idle_;
            bool woke = work_ready_.wait_for(lock, kIdleRetire, [this] { return !queue_.empty() || stopping_; });
            --idle_;
            if (!woke) break;
        }
        if (queue_.empty() || stopping_) break;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        run_job(job);
        job = nullptr;  // release captured handles before the pool may be torn down
        lock.lock();
    }
    if (--threads_ == 0) all_done_.notify_all();
}

void Runtime::shutdown() {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
        stopping_ = true;
        cancel_->cancel();
        queue_.clear();
        work_ready_.notify_all();
    }
    all_done_.wait(lock, [this] { return threads_ == 0; });
}

}  // namespace wavelark
