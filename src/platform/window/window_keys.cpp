/*
 * Maps each WindowKey to its enumerator's spelled name by indexing a table laid out in the
 * enumeration's order.
 */
#include "platform/window/window.hpp"

#include <array>

namespace wavelark {

std::string_view window_key_name(WindowKey key) {
    // One entry per enumerator through Other, in the same order; a key added to WindowKey needs
    // its name at the same position here, or every name after it shifts.
    static constexpr std::array<std::string_view, static_cast<size_t>(WindowKey::Other) + 1> kNames = {
        "Key0", "Key1", "Key2", "Key3", "Key4", "Key5", "Key6", "Key7", "Key8", "Key9",
        "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
        "V", "W", "X", "Y", "Z",
        "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
        "Down", "Left", "Right", "Up",
        "Apostrophe", "Backquote", "Backslash", "Comma", "Equal", "LeftBracket", "Minus", "Period", "RightBracket",
        "Semicolon", "Slash",
        "Backspace", "Delete", "End", "Enter", "Escape", "Home", "Insert", "Menu", "PageDown", "PageUp", "Pause",
        "Space", "Tab",
        "Other",
    };
    // The key's underlying value is the index: WindowKey::A is 10, after the ten digit keys, and
    // reads "A".
    return kNames[static_cast<size_t>(key)];
}

}  // namespace wavelark
