#pragma once
// Which action each gamepad key code and each terminal byte stands for. The window key table sits
// beside the channel in input.hpp because the emulator window uses it.
#include <cstdint>
#include <optional>

#include "input/input_action.hpp"

namespace wavelark {

// The action of an EV_KEY code of the gamepad; none for codes the program does not use.
std::optional<InputAction> gamepad_key_action(uint16_t code);
// The action of one byte read from standard input; none for bytes without one.
std::optional<InputAction> terminal_byte_action(uint8_t byte);

}  // namespace wavelark
