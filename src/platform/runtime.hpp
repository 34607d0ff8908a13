#pragma once
// The stand-in for an async runtime. Background jobs here are ordinary synchronous code that waits
// on the network or on children, so every job gets a thread of the pool: one slow download never
// holds back another. The pool grows on demand up to 512 threads; idle threads retire.
//
// Teardown (the destructor or shutdown()) cancels: queued jobs that have not started are dropped,
// the cancel token is set so running transfers and child waits end promptly, and running jobs are
// waited for.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cancel_token.hpp"

namespace wavelark {

class Runtime {
public:
    static constexpr size_t kMaxThreads = 512;

    explicit Runtime(size_t max_threads = kMaxThreads);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs the job on a pool thread; nothing waits for it. Dropped once shutdown has begun.
    void spawn(std::function<void()> job);

    std::shared_ptr<const CancelToken> cancel_token() const { return cancel_; }
    bool cancelled() const { return cancel_->cancelled(); }

    void shutdown();

private:
    void worker_loop();

    size_t max_threads_;
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_done_;
    std::deque<std::function<void()>> queue_;
    size_t threads_ = 0;
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace wavelark
