/*
 * Decides for each frame how much to draw and to present. draw_if_changed compares the FrameKey of
 * the coming picture with the key kept in ShownFrame for the back buffer. show_frame presents
 * whatever was drawn. It presents the whole picture when the window lost it or when
 * kRepresentFrames frames have passed since the last whole present.
 */
#include "main/frame_show.hpp"

#include "ui/moving_regions.hpp"
#include "ui/screens.hpp"

namespace wavelark {
namespace {

// What a frame drew into the back buffer.
struct Drawn {
    // Nothing means the back buffer already holds this frame. The region list can come back empty,
    // and then nothing is painted.
    enum Kind { Nothing, Regions, Whole } kind = Nothing;
    std::vector<CanvasRect> regions;
};

// Draws unless the frame is provably the one in the back buffer; when only moving parts changed,
// draws only their regions.
Drawn draw_if_changed(AppContext& app, ShownFrame& shown, AudioPlayer::Instant now, bool must_draw) {
    AppState& state = app.state;
    const PlayerView& player = app.player.view();
    const auto covers = app.covers->read();
    // The scroll advances before any early return, so it keeps moving on frames that are not
    // drawn.
    advance_lyrics_scroll(state, player, now);
    const std::string_view server = app.env.settings->update_server_base;
    if (!shown.skip_unchanged) {
        paint_screen(app.graphics, app.layout, state, player, server, *covers, now);
        return {Drawn::Whole, {}};
    }
    FrameKey key = frame_key(app.graphics, app.layout, state, player, *covers, now);
    // Example: with frames_since_whole at 61, 61 + 1 >= 62 makes full_due true, so a change in the
    // moving parts alone is drawn whole.
    const bool full_due = shown.frames_since_whole + 1 >= kRepresentFrames;
    const bool only_moving = !must_draw && shown.key && differs_only_in_moving_parts(*shown.key, key);
    // A frame is skipped only when the keys are equal and nothing animates.
    if (only_moving && *shown.key == key && !frame_animates(state, player)) return {};
    // The periodic refresh of a moving picture draws it whole.
    if (only_moving && !full_due) {
        Drawn drawn{Drawn::Regions,
                    moving_regions(app.graphics, app.layout, *shown.key, key, Frames{shown.frame_count, state.frame_count})};
        if (!drawn.regions.empty()) {
            paint_screen_regions(app.graphics, app.layout, state, player, server, *covers, now, drawn.regions);
        }
        // The key and counter are stored only after drawing, so the next comparison is against
        // what the buffer really holds.
        shown.key = std::move(key);
        shown.frame_count = state.frame_count;
        return drawn;
    }
    paint_screen(app.graphics, app.layout, state, player, server, *covers, now);
    shown.key = std::move(key);
    shown.frame_count = state.frame_count;
    return {Drawn::Whole, {}};
}

}  // namespace

void show_frame(AppContext& app, ShownFrame& shown, AudioPlayer::Instant now, bool must_draw) {
    Framebuffer& fb = app.framebuffer;
    const Drawn drawn = draw_if_changed(app, shown, now, must_draw);
    shown.frames_since_whole += 1;
    const bool lost = shown_picture_lost(fb);
    // A whole drawing is always presented whole. Otherwise only the redrawn rectangles are
    // presented, or, when nothing was drawn, present_unchanged_frame is called.
    if (drawn.kind == Drawn::Whole || lost || shown.frames_since_whole >= kRepresentFrames) {
        present_frame(fb);
        shown.frames_since_whole = 0;
        shown.presented += 1;
    } else if (drawn.kind == Drawn::Regions && !drawn.regions.empty()) {
        present_regions(fb, drawn.regions);
        shown.presented_regions += 1;
    } else {
        present_unchanged_frame(fb);
    }
    if (drawn.kind == Drawn::Whole) shown.drawn += 1;
    if (drawn.kind == Drawn::Regions) shown.drawn_regions += 1;
}

}  // namespace wavelark
