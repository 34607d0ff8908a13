#pragma once
// The outside programs the program starts (device tools, players, curl, yt-dlp), behind an
// interface handed to the code that starts them, like the framebuffer's device calls: the real
// runner starts processes; a test hands in a double that records each argument list and answers
// without a process.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/cancel_token.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/process.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

// The bounds of a run to completion; see run_process and run_process_discarding_output.
struct RunLimits {
    std::chrono::milliseconds timeout{0};  // zero: none
    const CancelToken* cancel = nullptr;
    size_t max_output_bytes = kDefaultMaxProcessOutput;
    // The output goes to /dev/null and the run waits for the program alone; a program stopped by
    // a signal is then killed at once. Only for tools that nothing stops and resumes.
    bool discard_output = false;
};

class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    // Runs a program to its end with input from nothing and both outputs captured (run_process),
    // or discarded when the limits say so (run_process_discarding_output).
    virtual Result<ProcessOutput> run(const std::vector<std::string>& argv, const RunLimits& limits) = 0;
    // Starts a program that goes on beside the caller (spawn_process); a group of its own when
    // the options ask for one.
    virtual Result<std::unique_ptr<RunningChild>> spawn(const std::vector<std::string>& argv,
                                                        const SpawnOptions& options) = 0;
    // The clock its runs are bounded on, and that a caller waits on for the children it started.
    virtual MonotonicClock& clock() = 0;
};

// Starts real processes, bounded on `clock`.
std::shared_ptr<ToolRunner> process_tool_runner(std::shared_ptr<MonotonicClock> clock);
// Starts real processes, bounded on the program's clock. One instance serves the whole program.
std::shared_ptr<ToolRunner> process_tool_runner();

// The device's tools (killall, ps, tinymix, sed, the volume tool) and the players' version probes
// end within milliseconds; one still running after this is stuck, and the frame loop that waits
// for it must go on.
inline constexpr std::chrono::milliseconds kQuietToolLimit{3000};

// Runs a tool to completion: input from nothing, output to /dev/null, exit status ignored. The
// wait ends with the tool itself; what it leaves running in the background goes on. A tool still
// running after kQuietToolLimit, or stopped by a signal, is killed with its process group and the
// fact logged. Returns whether the tool could be started at all.
bool run_quietly(ToolRunner& tools, const std::string& program, const std::vector<std::string>& args);

}  // namespace wavelark
