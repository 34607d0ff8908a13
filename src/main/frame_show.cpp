#include "main/frame_show.hpp"

#include <mutex>

#include "ui/screens.hpp"

namespace wavelark {
namespace {

// Draws unless the frame is provably the one in the back buffer; says whether it drew.
bool draw_if_changed(AppContext& app, ShownFrame& shown, AudioPlayer::Instant now, bool must_draw) {
    AppState& state = app.state;
    const PlayerView& player = app.player.view();
    std::lock_guard lock(app.covers->mutex);
    advance_lyrics_scroll(state, player, now);
    if (!shown.skip_unchanged || must_draw || frame_animates(state, player)) {
        shown.key.reset();
    } else {
        FrameKey key = frame_key(app.graphics, app.layout, state, player, *app.covers, now);
        if (shown.key && *shown.key == key) return false;
        shown.key = std::move(key);
    }
    paint_screen(app.graphics, app.layout, state, player, app.env.settings->update_server_base, *app.covers, now);
    return true;
}

}  // namespace

void show_frame(AppContext& app, ShownFrame& shown, AudioPlayer::Instant now, bool must_draw) {
    Framebuffer& fb = app.framebuffer;
    const bool drew = draw_if_changed(app, shown, now, must_draw);
    shown.frames_since_present += 1;
    const bool lost = shown_picture_lost(fb);
    if (drew || lost || !shown.skip_unchanged || shown.frames_since_present >= kRepresentFrames) {
        present_frame(fb);
        shown.frames_since_present = 0;
        shown.presented += 1;
    } else {
        present_unchanged_frame(fb);
    }
    if (drew) shown.drawn += 1;
}

}  // namespace wavelark
