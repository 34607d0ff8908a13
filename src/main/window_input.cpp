/*
 * Turns the emulator window's state into input actions once per frame; with no window (the
 * framebuffer device) it does nothing.
 */
#include "main/window_input.hpp"

#include <string>

#include "framebuffer/screenshot.hpp"
#include "platform/os/log.hpp"

namespace wavelark {

void handle_window_input(Framebuffer& fb, const InputSender& input_tx) {
    if (!fb.window) return;
    if (!fb.window->is_open()) {
        (void)input_tx.send(InputAction::Exit);
        return;
    }
    for (WindowKey key : fb.window->pressed_keys()) {
        // F12 is used up here and never reaches the channel; a key with no mapped action is
        // dropped.
        if (key == WindowKey::F12) {
            if (auto saved = save_timestamped_screenshot(fb)) log_line("[Emulator] Saved screenshot: " + *saved);
            continue;
        }
        if (auto action = window_key_action(key)) {
            log_line("[Input] Key " + std::string(window_key_name(key)) + " -> Action " +
                     std::string(input_action_name(*action)));
            (void)input_tx.send(*action);
        }
    }
}

}  // namespace wavelark
