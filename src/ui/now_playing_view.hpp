#pragma once
// What both now-playing views are drawn from, worked out once per frame.
#include <cstdint>

#include "audio/player_view.hpp"
#include "graphics/graphics.hpp"
#include "records/cover_image.hpp"
#include "ui/app_state.hpp"

namespace wavelark {

struct NowPlayingView {
    Graphics& graphics;
    int width;
    int height;
    bool large;  // width >= 1100
    bool tall;   // height >= 760
    const Track& track;
    const CoverImage* cover;
    const PlayerView& player;
    bool animating;    // playing and not paused
    float fraction;    // position / length, 0 for a length of 0
    uint32_t length;   // seconds
};

void draw_vinyl_view(const NowPlayingView& view, const AppState& state);
void draw_lyrics_view(const NowPlayingView& view, AppState& state, PlayerView::Instant now);

}  // namespace wavelark
