#pragma once
// Asking the update server whether a newer version exists.
#include <optional>

#include "platform/os/cancel_token.hpp"
#include "platform/os/settings.hpp"
#include "platform/os/tool_runner.hpp"
#include "records/update_info.hpp"

namespace wavelark {

// Asks the two catalog sources in turn through curl (up to 8 s each), started through `tools`; none
// when neither lists the application. Blocks while curl runs: call it from a background job, never
// from the main task.
std::optional<UpdateInfo> check_update(const Settings& settings, const CancelToken* cancel,
                                       ToolRunner& tools);

}  // namespace wavelark
