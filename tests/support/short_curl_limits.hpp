#pragma once
// Runs the real programs through the real tool runner, but hands curl a shorter --max-time than
// the code asked for: a test proves with a real curl that a job ends on curl's own limit without
// waiting the seconds of the real one. Records what the code asked for and how each real run
// ended, so the test also checks the limit the code sets and that curl, not the guard, ended it.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/tool_runner.hpp"

namespace wavelark::test {

class ShortCurlLimits final : public ToolRunner {
public:
    struct Run {
        std::vector<std::string> asked;  // the argument list as the code built it
        RunLimits limits;                // the bounds the code set around it
        Result<ProcessOutput> outcome;   // the real run, with the shorter limit
    };

    // `max_time` is curl's own decimal notation, e.g. "0.4". With `only_for`, only the runs whose
    // last argument (the address) contains it are shortened; the others keep their real limit.
    explicit ShortCurlLimits(std::string max_time, std::string only_for = "")
        : max_time_(std::move(max_time)), only_for_(std::move(only_for)) {}

    Result<ProcessOutput> run(const std::vector<std::string>& argv, const RunLimits& limits) override {
        auto outcome = process_tool_runner()->run(shortened(argv), limits);
        std::lock_guard lock(mutex_);
        runs_.push_back(Run{argv, limits, outcome});
        return outcome;
    }

    Result<std::unique_ptr<RunningChild>> spawn(const std::vector<std::string>& argv,
                                                const SpawnOptions& options) override {
        return process_tool_runner()->spawn(shortened(argv), options);
    }

    MonotonicClock& clock() override { return process_tool_runner()->clock(); }

    std::vector<Run> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    std::vector<std::string> shortened(std::vector<std::string> argv) const {
        if (argv.empty() || argv.front() != "curl") return argv;
        if (!only_for_.empty() && argv.back().find(only_for_) == std::string::npos) return argv;
        for (size_t i = 1; i + 1 < argv.size(); ++i) {
            if (argv[i] == "--max-time") argv[i + 1] = max_time_;
        }
        return argv;
    }

    std::string max_time_;
    std::string only_for_;
    mutable std::mutex mutex_;
    std::vector<Run> runs_;
};

// curl's exit status when its --max-time ran out.
inline constexpr int kCurlTimedOut = 28;

}  // namespace wavelark::test
