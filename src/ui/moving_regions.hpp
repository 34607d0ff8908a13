#pragma once
// The parts of the screens that move by themselves while music plays (the visualizers, the
// record, the progress bars and times, the karaoke lines, the equaliser icons, the install bar),
// as rectangles of the screen's layout. When two frames differ only in these, the second is drawn
// and shown only inside them.
#include <cstdint>
#include <vector>

#include "audio/player_view.hpp"
#include "framebuffer/framebuffer.hpp"
#include "graphics/graphics.hpp"
#include "ui/app_state.hpp"
#include "ui/frame_key.hpp"
#include "ui/screen_layout.hpp"

namespace wavelark {

// True when the two keys differ at most in what moves with the clock: the playing position, the
// karaoke line as the clock places it and the lyrics scroll.
bool differs_only_in_moving_parts(const FrameKey& before, const FrameKey& now);

// The frame counters of the two pictures: the turning record's angle follows it.
struct Frames {
    uint32_t before = 0;
    uint32_t now = 0;
};

// The rectangles outside of which the picture of `now` equals that of `before`, for two keys that
// differ only in moving parts (and in the frame counter): empty when nothing moves.
// The font tells how far the karaoke lines' glyphs reach.
std::vector<CanvasRect> moving_regions(Graphics& graphics, const ScreenLayout& layout, const FrameKey& before, const FrameKey& now,
                                      Frames frames);

}  // namespace wavelark
