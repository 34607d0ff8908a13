#pragma once
// What every background job needs besides its own arguments: the settings, the runtime's cancel
// token (HTTP transfers and child waits end promptly once it is set), and the runner of outside
// programs with the clock.
#include <memory>

#include "platform/cancel_token.hpp"
#include "platform/clock.hpp"
#include "platform/settings.hpp"
#include "platform/tool_runner.hpp"

namespace wavelark {

struct JobEnv {
    std::shared_ptr<const Settings> settings;
    std::shared_ptr<const CancelToken> cancel;
    // The outside programs and the clock: the real ones unless a test hands its own.
    std::shared_ptr<ToolRunner> tools = process_tool_runner();
    std::shared_ptr<MonotonicClock> clock = system_monotonic_clock();
};

}  // namespace wavelark
