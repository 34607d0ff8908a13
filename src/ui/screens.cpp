#include "ui/screens.hpp"

namespace wavelark {

void draw_screen(Graphics& graphics, AppState& state, const AudioPlayer& player, const CoverImages& covers,
                 AudioPlayer::Instant now) {
    if (state.mode == AppMode::NowPlaying) {
        // Its backdrop clears every pixel first, so the browser under it would never be seen.
        const Framebuffer& fb = graphics.framebuffer;
        draw_now_playing(graphics, static_cast<int>(fb.width), static_cast<int>(fb.height), state, player, covers, now);
        return;
    }
    draw_browser_screen(graphics, state, player, covers);
    if (state.mode == AppMode::SearchKeyboard) draw_search_keyboard(graphics, state);
}

}  // namespace wavelark
