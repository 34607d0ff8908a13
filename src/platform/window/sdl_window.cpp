#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>

#include "platform/window/window.hpp"

namespace wavelark {
namespace {

WindowKey translate(SDL_Keycode code) {
    if (code >= SDLK_0 && code <= SDLK_9) return static_cast<WindowKey>(static_cast<int>(WindowKey::Key0) + (code - SDLK_0));
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<WindowKey>(static_cast<int>(WindowKey::A) + (code - SDLK_a));
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<WindowKey>(static_cast<int>(WindowKey::F1) + (code - SDLK_F1));
    switch (code) {
        case SDLK_F13: return WindowKey::F13;
        case SDLK_F14: return WindowKey::F14;
        case SDLK_F15: return WindowKey::F15;
        case SDLK_DOWN: return WindowKey::Down;
        case SDLK_LEFT: return WindowKey::Left;
        case SDLK_RIGHT: return WindowKey::Right;
        case SDLK_UP: return WindowKey::Up;
        case SDLK_QUOTE: return WindowKey::Apostrophe;
        case SDLK_BACKQUOTE: return WindowKey::Backquote;
        case SDLK_BACKSLASH: return WindowKey::Backslash;
        case SDLK_COMMA: return WindowKey::Comma;
        case SDLK_EQUALS: return WindowKey::Equal;
        case SDLK_LEFTBRACKET: return WindowKey::LeftBracket;
        case SDLK_MINUS: return WindowKey::Minus;
        case SDLK_PERIOD: return WindowKey::Period;
        case SDLK_RIGHTBRACKET: return WindowKey::RightBracket;
        case SDLK_SEMICOLON: return WindowKey::Semicolon;
        case SDLK_SLASH: return WindowKey::Slash;
        case SDLK_BACKSPACE: return WindowKey::Backspace;
        case SDLK_DELETE: return WindowKey::Delete;
        case SDLK_END: return WindowKey::End;
        case SDLK_RETURN: return WindowKey::Enter;
        case SDLK_ESCAPE: return WindowKey::Escape;
        case SDLK_HOME: return WindowKey::Home;
        case SDLK_INSERT: return WindowKey::Insert;
        case SDLK_MENU: return WindowKey::Menu;
        case SDLK_PAGEDOWN: return WindowKey::PageDown;
        case SDLK_PAGEUP: return WindowKey::PageUp;
        case SDLK_PAUSE: return WindowKey::Pause;
        case SDLK_SPACE: return WindowKey::Space;
        case SDLK_TAB: return WindowKey::Tab;
        default: return WindowKey::Other;
    }
}

// Window events after which the display may no longer hold the window's picture.
bool loses_picture(Uint8 window_event) {
    switch (window_event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return true;
        default:
            return false;
    }
}

// How many times larger than `frame` `target` is, when that is one whole number on both axes. Only
// then does a rectangle scaled on its own land on the pixels that scaling the whole frame gives: at
// any other size (a window manager that tiles, shrinks or stretches the window) nearest-neighbour
// scaling of a part may pick other pixels, or other places, than that of the whole.
std::optional<int> whole_scale(const SDL_Surface& target, const SDL_Surface& frame) {
    const int scale = target.w / frame.w;
    if (scale < 1 || target.w != frame.w * scale || target.h != frame.h * scale) return std::nullopt;
    return scale;
}

// Presents through the window's own surface: the frame is copied (scaled when the window is
// larger) in software and handed to the display system, with no GPU or OpenGL driver involved.
class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, uint32_t width, uint32_t height, std::shared_ptr<MonotonicClock> clock)
        : window_(window), width_(width), height_(height), clock_(std::move(clock)) {}

    ~SdlWindow() override {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void update(const uint32_t* pixels, uint32_t width, uint32_t height) override {
        wait_for_turn();
        show(pixels, width, height, {});
        poll_events();
    }

    void update_rects(const uint32_t* pixels, uint32_t width, uint32_t height,
                      std::span<const WindowRect> rects) override {
        wait_for_turn();
        if (!rects.empty()) show(pixels, width, height, rects);
        poll_events();
    }

    void poll_events() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                open_ = false;
            } else if (event.type == SDL_WINDOWEVENT) {
                damaged_ = damaged_ || loses_picture(event.window.event);
            } else if (event.type == SDL_KEYDOWN) {
                WindowKey key = translate(event.key.keysym.sym);
                if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
            }
        }
        std::sort(keys_.begin(), keys_.end());
    }

    bool take_damaged() override { return std::exchange(damaged_, false); }

    bool is_open() const override { return open_; }

    std::vector<WindowKey> pressed_keys() override { return std::exchange(keys_, {}); }

private:
    // At most 60 updates a second.
    void wait_for_turn() {
        const auto now = clock_->now();
        const auto min_gap = std::chrono::microseconds(1000000 / 60);
        if (last_update_ && now - *last_update_ < min_gap) clock_->sleep_until(*last_update_ + min_gap);
        last_update_ = clock_->now();
    }

    // The whole picture when `rects` is empty or the window is not a whole multiple of it, else only
    // those rectangles.
    void show(const uint32_t* pixels, uint32_t width, uint32_t height, std::span<const WindowRect> rects) {
        if (width != width_ || height != height_) return;
        SDL_Surface* target = SDL_GetWindowSurface(window_);  // the same one every frame unless it was lost
        if (target == nullptr) return;
        // The pixels' alpha is always opaque, so they are read as plain RGB: no blending, and a
        // straight copy where the window's surface has that format too.
        SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), static_cast<int>(width),
                                                                static_cast<int>(height), 32, static_cast<int>(width * 4),
                                                                SDL_PIXELFORMAT_RGB888);
        if (frame == nullptr) return;
        const std::optional<int> scale = whole_scale(*target, *frame);
        const bool same_size = scale == 1;
        if (rects.empty() || !scale) {
            const int copied = same_size ? SDL_BlitSurface(frame, nullptr, target, nullptr)
                                         : SDL_BlitScaled(frame, nullptr, target, nullptr);  // nearest neighbour
            SDL_FreeSurface(frame);
            if (copied == 0) SDL_UpdateWindowSurface(window_);
            return;
        }
        // The window is a whole multiple of the picture, so each rectangle scales on its own.
        std::vector<SDL_Rect> shown;
        for (const WindowRect& r : rects) {
            SDL_Rect from{r.x, r.y, r.w, r.h};
            SDL_Rect to{r.x * *scale, r.y * *scale, r.w * *scale, r.h * *scale};
            const int copied = same_size ? SDL_BlitSurface(frame, &from, target, &to)
                                         : SDL_BlitScaled(frame, &from, target, &to);
            if (copied == 0) shown.push_back(to);
        }
        SDL_FreeSurface(frame);
        if (!shown.empty()) SDL_UpdateWindowSurfaceRects(window_, shown.data(), static_cast<int>(shown.size()));
    }

    SDL_Window* window_;
    uint32_t width_;
    uint32_t height_;
    bool open_ = true;
    bool damaged_ = false;
    std::vector<WindowKey> keys_;
    std::shared_ptr<MonotonicClock> clock_;
    std::optional<MonotonicClock::Instant> last_update_;
};

// The video drivers that show a window to a person, for the displays the environment names. A
// driver chosen in SDL_VIDEODRIVER is used as it stands (the tests choose "dummy").
std::optional<std::string> display_drivers() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return std::string(chosen);
    std::string drivers;
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    if (named("DISPLAY")) drivers += "x11,";
    if (named("WAYLAND_DISPLAY")) drivers += "wayland,";
    if (drivers.empty()) return std::nullopt;
    drivers.pop_back();
    return drivers;
}

}  // namespace

Result<std::unique_ptr<Window>> open_window(const std::string& title, uint32_t width, uint32_t height, uint32_t scale,
                                            std::shared_ptr<MonotonicClock> clock) {
    // Without a display there is nothing to show a window on: no off-screen window is made.
    const auto drivers = display_drivers();
    if (!drivers)
        return fail(ErrorKind::Io, "no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers->c_str());
    // The window's surface stays in software even where the library would draw it through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL installs no signal handlers: interrupt and termination signals keep the program's own handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(ErrorKind::Io, SDL_GetError());
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(width * scale), static_cast<int>(height * scale), SDL_WINDOW_SHOWN);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::string error = SDL_GetError();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(ErrorKind::Io, error);
    }
    return std::unique_ptr<Window>(new SdlWindow(window, width, height, std::move(clock)));
}

}  // namespace wavelark
