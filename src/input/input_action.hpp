/*
 * Every action an input source can send; input_action_name's table lists them in this order.
 */
#pragma once
#include <cstdint>

namespace wavelark {

enum class InputAction : uint8_t {
    Up,
    Down,
    Left,
    Right,
    Confirm,
    Cancel,
    Search,
    ToggleDrawer,
    PrevTab,
    NextTab,
    TogglePlayPause,
    VolumeDown,
    VolumeUp,
    ToggleAudioOutput,
    ToggleEq,
    Exit,
};

}  // namespace wavelark
