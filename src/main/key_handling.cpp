// Interim key handling: the input issue adds every mode and tab.
#include "main/key_handling.hpp"

#include "audio/audio_player.hpp"

namespace wavelark {

void handle_input_action(AppContext& app, InputAction action) {
    if (action == InputAction::Exit) {
        stop_audio(*app.player);
        app.running = false;
    }
}

}  // namespace wavelark
