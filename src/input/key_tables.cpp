/*
 * Maps each input source's raw codes to actions: kernel key and button codes from the event
 * devices, single terminal bytes, and emulator window keys. Each mapping is a plain switch that
 * returns none for anything it does not list.
 */
#include "input/key_tables.hpp"

#include <linux/input-event-codes.h>

#include "input/input.hpp"

namespace wavelark {

// Keyboard keys read through the same event devices share actions with pad buttons, so KEY_ESC and
// BTN_SOUTH both cancel. ToggleAudioOutput has no code here, and gamepad_record_action tests its
// held pair before it calls this.
std::optional<InputAction> gamepad_key_action(uint16_t code) {
    using enum InputAction;
    switch (code) {
        case KEY_UP: return Up;
        case KEY_DOWN: return Down;
        case KEY_LEFT: return Left;
        case KEY_RIGHT: return Right;
        case BTN_EAST: return Confirm;          // A
        case KEY_ESC:
        case BTN_SOUTH: return Cancel;          // B
        case BTN_WEST: return Search;           // X
        case BTN_NORTH: return ToggleDrawer;    // Y
        case BTN_TL: return PrevTab;            // L1
        case BTN_TR: return NextTab;            // R1
        case BTN_START: return TogglePlayPause;
        case KEY_VOLUMEDOWN:
        case BTN_TL2: return VolumeDown;
        case KEY_VOLUMEUP:
        case BTN_TR2: return VolumeUp;
        // ToggleEq comes from no other source: neither terminal bytes nor window keys map to it.
        case BTN_SELECT: return ToggleEq;
        case BTN_MODE: return Exit;             // MENU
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
        // Bytes 10 and 13 are line feed and carriage return, so Enter confirms whichever one the
        // terminal sends; 27 is the escape byte.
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
        // Unlike the terminal table, A confirms here rather than moving left; Left comes only from
        // the arrow key.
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
        // Exit comes from M, F10 or Home; F12 and every other unlisted key fall to the default and
        // give none.
        case WindowKey::M: case WindowKey::F10: case WindowKey::Home: return Exit;
        default: return std::nullopt;
    }
}

}  // namespace wavelark
