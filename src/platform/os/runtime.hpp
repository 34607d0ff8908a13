#pragma once
// The stand-in for an async runtime. Background jobs here are ordinary synchronous code that waits
// on the network or on children, so every job gets a thread of the pool: one slow download never
// holds back another. The pool grows on demand up to 512 threads; idle threads retire.
//
// Teardown (the destructor or shutdown()) cancels: queued jobs that have not started are dropped,
// the cancel token is set so running transfers and child waits end promptly, and every pool thread
// is joined, so none is still ending (freeing its thread-local data in the libraries) when the
// caller goes on to end the process. A thread that retires when idle is joined by the next spawn.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/os/cancel_token.hpp"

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
    // Takes the threads that have left worker_loop out of `workers_`, for joining without the lock.
    std::vector<std::thread> take_retired();

    size_t max_threads_;
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::deque<std::function<void()>> queue_;
    std::unordered_map<std::thread::id, std::thread> workers_;  // every thread not joined yet
    std::vector<std::thread::id> retired_;                      // left worker_loop, not joined yet
    size_t threads_ = 0;                                         // threads in worker_loop
    size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace wavelark
