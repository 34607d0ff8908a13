#pragma once
// The real tool runner that also keeps the process id of every child it starts, for tests that
// look at the real processes behind an object that does not hand out its child.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/tool_runner.hpp"

namespace wavelark::test {

class SpawnRecorder final : public ToolRunner {
public:
    Result<ProcessOutput> run(const std::vector<std::string>& argv, const RunLimits& limits) override {
        return real_->run(argv, limits);
    }

    Result<std::unique_ptr<RunningChild>> spawn(const std::vector<std::string>& argv,
                                                const SpawnOptions& options) override {
        auto child = real_->spawn(argv, options);
        if (child) {
            std::lock_guard lock(mutex_);
            pids_.push_back((*child)->pid());
        }
        return child;
    }

    MonotonicClock& clock() override { return real_->clock(); }

    // In the order of the starts.
    std::vector<pid_t> spawned() const {
        std::lock_guard lock(mutex_);
        return pids_;
    }

private:
    std::shared_ptr<ToolRunner> real_ = process_tool_runner();
    mutable std::mutex mutex_;
    std::vector<pid_t> pids_;
};

}  // namespace wavelark::test
