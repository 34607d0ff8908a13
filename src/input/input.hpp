#pragma once
// The input channel and its three sources: the gamepad thread, the terminal thread and the
// emulator window's keys (pushed by the main task through the process-wide sender).
#include <optional>
#include <string_view>

#include "input/input_action.hpp"
#include "platform/channel.hpp"
#include "platform/settings.hpp"
#include "platform/window.hpp"

namespace wavelark {

using InputSender = Sender<InputAction>;
using InputReceiver = Receiver<InputAction>;

// Creates the channel, sets the process-wide sender and starts the input threads (the gamepad
// thread only when `gamepad` is set). Returns the receiving end.
InputReceiver start_input(const Settings& settings, bool gamepad);

// Sends through the process-wide sender; callable from any thread; never waits.
void push_input_action(InputAction action);
std::string_view input_action_name(InputAction action);
// The action of an emulator window key, none for keys without one (F12 included).
std::optional<InputAction> window_key_action(WindowKey key);

}  // namespace wavelark
