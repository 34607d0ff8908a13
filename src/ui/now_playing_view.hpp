#pragma once
// What both now-playing views are drawn from, worked out once per frame.
#include <cstdint>

#include "audio/audio_player.hpp"
#include "graphics/graphics.hpp"
#include "records/cover_image.hpp"
#include "ui/app_state.hpp"

namespace wavelark {

struct NowPlayingView {
    Graphics& graphics;
    int width;
    int height;
    bool large;  // large_layout(width)
    bool tall;   // height >= 760
    const Track& track;
    const CoverImage* cover;
    const AudioPlayer& player;
    bool animating;    // playing and not paused
    float fraction;    // position / length, 0 for a length of 0
    uint32_t length;   // seconds
};

void draw_vinyl_view(const NowPlayingView& view, const AppState& state);
void draw_lyrics_view(const NowPlayingView& view, AppState& state, AudioPlayer::Instant now);

}  // namespace wavelark
