#pragma once
// The desktop window that imitates the handheld's screen. Keys are reported once per update: every
// key pressed since the previous update (a held key again after the repeat delay), each once, in
// the enumeration order below.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/clock.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

enum class WindowKey : uint8_t {
    Key0, Key1, Key2, Key3, Key4, Key5, Key6, Key7, Key8, Key9,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15,
    Down, Left, Right, Up,
    Apostrophe, Backquote, Backslash, Comma, Equal, LeftBracket, Minus, Period, RightBracket, Semicolon, Slash,
    Backspace, Delete, End, Enter, Escape, Home, Insert, Menu, PageDown, PageUp, Pause, Space, Tab,
    Other,  // lock, modifier and keypad keys
};

std::string_view window_key_name(WindowKey key);

// Columns x to x + w - 1 of rows y to y + h - 1, in the pixels' own size.
struct WindowRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // Shows width x height 0xAARRGGBB pixels, scaled to the window; waits so that updates come at
    // most 60 times a second. Errors are ignored.
    virtual void update(const uint32_t* pixels, uint32_t width, uint32_t height) = 0;
    // The same, showing only the given rectangles of the pixels anew: the rest of the window keeps
    // what it shows.
    virtual void update_rects(const uint32_t* pixels, uint32_t width, uint32_t height,
                              std::span<const WindowRect> rects) = 0;
    // Reads the window's keys and close event as an update does, without showing anything: for a
    // frame whose picture is already on screen.
    virtual void poll_events() = 0;
    // True once after the system lost what the window showed (exposed, restored, resized): the
    // picture must be shown again.
    virtual bool take_damaged() = 0;
    virtual bool is_open() const = 0;
    virtual std::vector<WindowKey> pressed_keys() = 0;
};

// A window whose client area is width x height times `scale`, with a title bar, not resizable. Its
// updates are paced on `clock`.
Result<std::unique_ptr<Window>> open_window(const std::string& title, uint32_t width, uint32_t height, uint32_t scale,
                                            std::shared_ptr<MonotonicClock> clock);

}  // namespace wavelark
