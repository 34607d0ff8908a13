#pragma once
#include "input/input_action.hpp"
#include "main/app_context.hpp"

namespace wavelark {

// Applies one input action by screen mode and tab. Some actions wait (a chart tab change waits for
// the chart store's read lock); exit actions clear `running`. The start-up guards measure the app's
// clock against `loop_started`.
void handle_input_action(AppContext& app, InputAction action);

}  // namespace wavelark
