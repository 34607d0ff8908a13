#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/os/clock.hpp"
#include "platform/os/runtime.hpp"
#include "platform/os/settings.hpp"

namespace wavelark {

// The application core: start-up, the frame loop and the exit. Returns the exit status
// (the background-play exit ends the process itself with status 10). Every instant and every wait
// on time of the run goes through `clock`.
int run_app(Runtime& runtime, std::shared_ptr<const Settings> settings, std::shared_ptr<MonotonicClock> clock,
            const std::vector<std::string>& args);

}  // namespace wavelark
