#include "platform/os/runtime.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <system_error>

#include "platform/os/log.hpp"

namespace wavelark {

namespace {

// A worker idle this long ends. Waited on the condition variable itself, not on the clock: the
// wait is woken by work, the retirement changes only how many threads are kept, and the clock's
// own waits run on these workers.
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
    std::vector<std::thread> retired;
    {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        retired = take_retired();
        queue_.push_back(std::move(job));
        // An idle thread is woken only when there is one for every queued job: idle threads leave the
        // idle count only once they run, so jobs spawned back to back must not all wait for one thread.
        if (idle_ >= queue_.size()) {
            work_ready_.notify_one();
        } else if (threads_ < max_threads_) {
            ++threads_;
            try {
                // The new thread waits for the lock, so it is in `workers_` before it can retire.
                std::thread worker([this] { worker_loop(); });
                const std::thread::id id = worker.get_id();
                workers_.emplace(id, std::move(worker));
            } catch (const std::system_error& error) {
                --threads_;
                if (threads_ == 0) {
                    queue_.pop_back();  // no thread will ever take it
                    log_line(std::string("[Native] Could not start a background job: ") + error.what());
                }
            }
        }
        // Otherwise a busy thread takes the job when it finishes its current one.
    }
    // Retired threads have left the loop already: the joins wait only for their thread exit.
    for (auto& thread : retired) thread.join();
}

std::vector<std::thread> Runtime::take_retired() {
    std::vector<std::thread> taken;
    taken.reserve(retired_.size());
    for (const auto& id : retired_) {
        auto found = workers_.find(id);
        if (found == workers_.end()) continue;
        taken.push_back(std::move(found->second));
        workers_.erase(found);
    }
    retired_.clear();
    return taken;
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
    --threads_;
    retired_.push_back(std::this_thread::get_id());
}

void Runtime::shutdown() {
    std::unordered_map<std::thread::id, std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            cancel_->cancel();
            queue_.clear();
            work_ready_.notify_all();
        }
        // No thread starts once stopping_ is set: these are all there are.
        workers.swap(workers_);
        retired_.clear();
    }
    for (auto& [id, thread] : workers) thread.join();
}

}  // namespace wavelark
