#include "ui/screens.hpp"

namespace wavelark {

void draw_screen(Graphics& graphics, AppState& state, const AudioPlayer& player, const CoverImages& covers,
                 AudioPlayer::Instant now) {
    draw_browser_screen(graphics, state, player, covers);
    if (state.mode == AppMode::NowPlaying) {
        const Framebuffer& fb = graphics.framebuffer;
        draw_now_playing(graphics, static_cast<int>(fb.width), static_cast<int>(fb.height), state, player, covers, now);
    } else if (state.mode == AppMode::SearchKeyboard) {
        draw_search_keyboard(graphics, state);
    }
}

}  // namespace wavelark
