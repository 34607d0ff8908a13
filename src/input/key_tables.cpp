#include "input/key_tables.hpp"

#include "input/input.hpp"

namespace wavelark {

std::optional<InputAction> gamepad_key_action(uint16_t code) {
    using enum InputAction;
    switch (code) {
        case 103: return Up;                 // KEY_UP
        case 108: return Down;               // KEY_DOWN
        case 105: return Left;               // KEY_LEFT
        case 106: return Right;              // KEY_RIGHT
        case 305: return Confirm;            // BTN_EAST (A)
        case 1:                              // KEY_ESC
        case 304: return Cancel;             // BTN_SOUTH (B)
        case 308: return Search;             // BTN_WEST (X)
        case 307: return ToggleDrawer;       // BTN_NORTH (Y)
        case 310: return PrevTab;            // BTN_TL (L1)
        case 311: return NextTab;            // BTN_TR (R1)
        case 315: return TogglePlayPause;    // BTN_START
        case 114:                            // KEY_VOLUMEDOWN
        case 312: return VolumeDown;         // BTN_TL2
        case 115:                            // KEY_VOLUMEUP
        case 313: return VolumeUp;           // BTN_TR2
        case 314: return ToggleEq;           // BTN_SELECT
        case 316: return Exit;               // BTN_MODE (MENU)
        default: return std::nullopt;
    }
}

std::optional<InputAction> terminal_byte_action(uint8_t byte) {
    using enum InputAction;
    switch (byte) {
        case 'W': case 'w': return Up;
        case 'S': case 's': return Down;
        case 'A': case 'a': return Left;
        case 'D': case 'd': return Right;
        case 10: case 13: case 'J': case 'j': return Confirm;
        case 27: case 'K': case 'k': return Cancel;
        case '/': case 'U': case 'u': return Search;
        case 'I': case 'Y': case 'i': case 'y': return ToggleDrawer;
        case 'Q': case 'q': return PrevTab;
        case 'E': case 'e': return NextTab;
        case ' ': case 'P': case 'p': return TogglePlayPause;
        case '-': case '_': return VolumeDown;
        case '+': case '=': return VolumeUp;
        case 'O': case 'o': return ToggleAudioOutput;
        case 3: return Exit;  // Ctrl-C when the terminal passes it through
        default: return std::nullopt;
    }
}

std::optional<InputAction> window_key_action(WindowKey key) {
    using enum InputAction;
    switch (key) {
        case WindowKey::W: case WindowKey::Up: return Up;
        case WindowKey::S: case WindowKey::Down: return Down;
        case WindowKey::Left: return Left;
        case WindowKey::D: case WindowKey::Right: return Right;
        case WindowKey::A: case WindowKey::J: case WindowKey::Z: case WindowKey::Enter: return Confirm;
        case WindowKey::B: case WindowKey::K: case WindowKey::X: case WindowKey::Backspace:
        case WindowKey::Escape: return Cancel;
        case WindowKey::C: case WindowKey::U: case WindowKey::Slash: return Search;
        case WindowKey::I: case WindowKey::R: case WindowKey::V: case WindowKey::Y: return ToggleDrawer;
        case WindowKey::Q: case WindowKey::PageUp: case WindowKey::Tab: return PrevTab;
        case WindowKey::E: case WindowKey::PageDown: return NextTab;
        case WindowKey::P: case WindowKey::Space: return TogglePlayPause;
        case WindowKey::Key1: case WindowKey::LeftBracket: case WindowKey::Minus: return VolumeDown;
        case WindowKey::Key2: case WindowKey::Equal: case WindowKey::RightBracket: return VolumeUp;
        case WindowKey::O: return ToggleAudioOutput;
        case WindowKey::M: case WindowKey::F10: case WindowKey::Home: return Exit;
        default: return std::nullopt;
    }
}

}  // namespace wavelark
