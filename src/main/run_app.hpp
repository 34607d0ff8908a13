#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/settings.hpp"

namespace wavelark {

// The application core: start-up, the frame loop and the exit. Returns the exit status
// (the background-play exit ends the process itself with status 10).
int run_app(Runtime& runtime, std::shared_ptr<const Settings> settings, std::vector<std::string> args);

}  // namespace wavelark
