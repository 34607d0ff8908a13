#pragma once
#include <chrono>

#include "input/input_action.hpp"
#include "main/app_context.hpp"

namespace wavelark {

// Applies one input action by screen mode and tab. Some actions wait (a chart tab change waits for
// the chart store's read lock); exit actions clear `running`.
void handle_input_action(AppContext& app, InputAction action);
// The same, with the instant the start-up guards measure against `loop_started`.
void handle_input_action(AppContext& app, InputAction action, std::chrono::steady_clock::time_point now);

}  // namespace wavelark
