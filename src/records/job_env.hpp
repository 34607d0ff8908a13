#pragma once
// What every background job needs besides its own arguments: the settings, the runtime's cancel
// token (HTTP transfers and child waits end promptly once it is set), the clock and the runner of
// outside programs.
#include <memory>

#include "platform/os/cancel_token.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/settings.hpp"
#include "platform/os/tool_runner.hpp"

namespace wavelark {

struct JobEnv {
    std::shared_ptr<const Settings> settings;
    std::shared_ptr<const CancelToken> cancel;
    // Always handed in: the program's clock, or a test's.
    std::shared_ptr<MonotonicClock> clock;
    // Always handed in: the real outside programs (process_tool_runner), or a test's.
    std::shared_ptr<ToolRunner> tools;
};

}  // namespace wavelark
