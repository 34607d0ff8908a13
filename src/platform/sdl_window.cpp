/*
 * Shows the program's frames in an SDL window and gathers its key presses. open_window starts the
 * video subsystem and creates a window, a renderer and a streaming texture at frame size. If any
 * step fails, it releases whatever was already made. SdlWindow owns all three and frees them in
 * reverse order. Each update paces itself to 60 a second, uploads the pixels and presents them
 * stretched over the window. It then drains pending events into an open flag and a sorted,
 * duplicate-free key list, which pressed_keys hands over and clears.
 */
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <thread>

#include "platform/window.hpp"

namespace wavelark {
namespace {

WindowKey translate(SDL_Keycode code) {
    // Digits, letters and F1 to F12 are contiguous in SDL keycodes, and the cast assumes WindowKey
    // lists them in the same order. For example, SDLK_c is SDLK_a plus 2, giving WindowKey::A plus
    // 2.
    if (code >= SDLK_0 && code <= SDLK_9) return static_cast<WindowKey>(static_cast<int>(WindowKey::Key0) + (code - SDLK_0));
    if (code >= SDLK_a && code <= SDLK_z) return static_cast<WindowKey>(static_cast<int>(WindowKey::A) + (code - SDLK_a));
    if (code >= SDLK_F1 && code <= SDLK_F12) return static_cast<WindowKey>(static_cast<int>(WindowKey::F1) + (code - SDLK_F1));
    switch (code) {
        // SDL's codes for F13 to F15 do not follow F12, so they are matched one by one.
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
        // Every unlisted key becomes Other, so a batch holds at most one Other however many such
        // keys were pressed.
        default: return WindowKey::Other;
    }
}

class SdlWindow final : public Window {
public:
    SdlWindow(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
        : window_(window), renderer_(renderer), texture_(texture) {}

    // Frees in reverse order of creation; quitting the subsystem balances the init made in
    // open_window.
    ~SdlWindow() override {
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void update(const uint32_t* pixels, uint32_t width, uint32_t /*height*/) override {
        // At most 60 updates a second.
        const auto now = std::chrono::steady_clock::now();
        // Integer division gives 16666 microseconds.
        const auto min_gap = std::chrono::microseconds(1000000 / 60);
        // Sleeps only the remainder of the gap. For example, an update 10 ms after the last one
        // waits about 6.7 ms.
        if (last_update_ && now - *last_update_ < min_gap) std::this_thread::sleep_for(min_gap - (now - *last_update_));
        // Stamped after the wait, so the next gap is measured from this frame's start.
        last_update_ = std::chrono::steady_clock::now();

        // The pitch is four bytes per pixel; the texture already carries the frame height.
        SDL_UpdateTexture(texture_, nullptr, pixels, static_cast<int>(width * 4));
        SDL_RenderClear(renderer_);
        // Null rectangles stretch the whole texture over the renderer's output, which is where the
        // window scale takes effect.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);

        SDL_Event event;
        // Events are read only here, so closing and key presses are noticed only as often as
        // frames are shown.
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                open_ = false;
            } else if (event.type == SDL_KEYDOWN) {
                WindowKey key = translate(event.key.keysym.sym);
                if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
            }
        }
        // The list ends up in WindowKey order, not in the order the keys were pressed.
        std::sort(keys_.begin(), keys_.end());
    }

    bool is_open() const override { return open_; }

    std::vector<WindowKey> pressed_keys() override { return std::exchange(keys_, {}); }

private:
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_;
    bool open_ = true;
    std::vector<WindowKey> keys_;
    // Empty until the first update, so the first frame never waits.
    std::optional<std::chrono::steady_clock::time_point> last_update_;
};

}  // namespace

Result<std::unique_ptr<Window>> open_window(const std::string& title, uint32_t width, uint32_t height, uint32_t scale) {
    // SDL installs no signal handlers: interrupt and termination signals keep the program's own handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Nothing has been created yet, so there is nothing to release.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          static_cast<int>(width * scale), static_cast<int>(height * scale), SDL_WINDOW_SHOWN);
    if (!window) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(error);
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    // If the default renderer cannot be made, a software one is tried before giving up.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::string error = SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(error);
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             static_cast<int>(width), static_cast<int>(height));
    if (!texture) {
        std::string error = SDL_GetError();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(error);
    }
    // From here the SdlWindow destructor owns and releases the window, renderer and texture.
    return std::unique_ptr<Window>(new SdlWindow(window, renderer, texture));
}

}  // namespace wavelark
