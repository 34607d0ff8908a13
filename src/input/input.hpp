#pragma once
// The input channel and its three sources: the gamepad thread, the terminal thread and the
// emulator window's keys (sent by the main task itself after each present).
#include <memory>
#include <optional>
#include <string_view>

#include "input/input_action.hpp"
#include "platform/os/channel.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/settings.hpp"
#include "platform/window/window.hpp"

namespace wavelark {

using InputSender = Sender<InputAction>;
using InputReceiver = Receiver<InputAction>;

// Starts the terminal thread, and the gamepad thread (pacing its idle reads on `clock`) when
// `gamepad` is set; each sends into its own copy of `tx`.
void start_input_threads(const Settings& settings, bool gamepad, const InputSender& tx,
                         std::shared_ptr<MonotonicClock> clock);

std::string_view input_action_name(InputAction action);
// The action of an emulator window key, none for keys without one (F12 included).
std::optional<InputAction> window_key_action(WindowKey key);

}  // namespace wavelark
