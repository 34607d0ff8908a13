#pragma once
// What both now-playing views are drawn from, worked out once per frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/player_view.hpp"
#include "graphics/graphics.hpp"
#include "graphics/kept_area.hpp"
#include "records/cover_image.hpp"
#include "ui/screens.hpp"
#include "ui/app_state.hpp"
#include "ui/screen_layout.hpp"

namespace wavelark {

struct NowPlayingView {
    Graphics& graphics;
    const ScreenLayout& layout;
    const Track& track;
    const CoverImage* cover;
    const PlayerView& player;
    bool animating;    // playing and not paused
    float fraction;    // position / length, 0 for a length of 0
    uint32_t length;   // seconds
};

void draw_vinyl_view(const NowPlayingView& view, const AppState& state);
// What of the turning record moves with the frame counter: the two streaks with their sheens, the
// first with the label's dot. Boxes around every pixel each of them paints in that frame.
std::array<CanvasRect, 2> record_turning_boxes(const VinylLayout& vinyl, uint32_t frame);
void draw_lyrics_view(const NowPlayingView& view, const AppState& state, PlayerView::Instant now);
// The karaoke lines alone, over the picture under them.
void draw_lyric_lines(const NowPlayingView& view, const AppState& state, PlayerView::Instant now);
// What the picture in the lyrics view's lines area is drawn from, lines left out: the backdrop's
// glow.
KeptAreaKey lyrics_backdrop_key(const NowPlayingView& view);

// The track the now-playing screen shows: the player's, else the selected list entry, else none.
const Track* shown_track(const AppState& state, const PlayerView& player);
// The loaded cover of that track, if any.
const CoverImage* shown_cover(const Track* track, const CoverImages& covers);

// How the karaoke list draws the current line at `now`: which line it is, the text size it gets
// and where the sung part ends, in pixels. Everything the clock changes on screen is in here.
struct CurrentLyric {
    size_t index = 0;
    float size = 22.0f;  // at most kCurrentLyricPx
    int split_x = 0;      // columns up to here are sung
    bool marker = false;  // the marker over the split column
    friend bool operator==(const CurrentLyric&, const CurrentLyric&) = default;
};
// `lines` is not null.
CurrentLyric current_lyric_shown(Graphics& g, const ScreenLayout& layout, const LyricsList& lines,
                                 const PlayerView& player, PlayerView::Instant now);

}  // namespace wavelark
