/*
 * Backs the tool-runner interface with real processes. run chooses between the captured-output and
 * discarded-output process calls according to the limits. spawn wraps a started child as a
 * RunningChild. Both are bounded on the clock the runner holds. One default runner is shared
 * program-wide, and run_quietly builds on whichever runner it is given.
 */
#include "platform/os/tool_runner.hpp"

#include <string>
#include <utility>

#include "platform/os/log.hpp"

namespace wavelark {
namespace {

class ProcessToolRunner final : public ToolRunner {
public:
    explicit ProcessToolRunner(std::shared_ptr<MonotonicClock> clock) : clock_(std::move(clock)) {}

    Result<ProcessOutput> run(const std::vector<std::string>& argv, const RunLimits& limits) override {
        // Nothing is captured on this path, so max_output_bytes plays no part.
        if (limits.discard_output) return run_process_discarding_output(argv, *clock_, limits.timeout, limits.cancel);
        return run_process(argv, *clock_, limits.timeout, limits.cancel, limits.max_output_bytes);
    }

    Result<std::unique_ptr<RunningChild>> spawn(const std::vector<std::string>& argv,
                                                const SpawnOptions& options) override {
        auto child = spawn_process(argv, options);
        // The process call's error is passed on unchanged.
        if (!child) return std::unexpected(child.error());
        return std::make_unique<ChildProcess>(std::move(*child));
    }

    MonotonicClock& clock() override { return *clock_; }

private:
    std::shared_ptr<MonotonicClock> clock_;
};

}  // namespace

std::shared_ptr<ToolRunner> process_tool_runner(std::shared_ptr<MonotonicClock> clock) {
    return std::make_shared<ProcessToolRunner>(std::move(clock));
}

std::shared_ptr<ToolRunner> process_tool_runner() {
    // A function-local static, built once on first call, even with concurrent callers; every later
    // call returns that same instance.
    static const std::shared_ptr<ToolRunner> runner = process_tool_runner(system_monotonic_clock());
    return runner;
}

bool run_quietly(ToolRunner& tools, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // The program name becomes argv[0] ahead of the arguments. For example, tinymix with {"set",
    // "1"} runs {"tinymix", "set", "1"}.
    auto run = tools.run(argv, RunLimits{.timeout = kQuietToolLimit, .discard_output = true});
    if (run && run->timed_out) {
        log_line("[Tools] " + program + " did not end within " + std::to_string(kQuietToolLimit.count()) +
                 " ms and was killed");
    }
    if (run && run->stopped) log_line("[Tools] " + program + " stopped and was killed");
    // A timed-out or stopped tool still counts as started; only an error from run gives false.
    return run.has_value();
}

}  // namespace wavelark
