#pragma once
// The drawing and presenting steps of a frame, left out when the frame to show is the one already
// shown: nothing that the drawing reads has changed and nothing animates.
#include <cstdint>
#include <optional>

#include "main/app_context.hpp"
#include "ui/frame_key.hpp"

namespace wavelark {

// About once a second the shown picture is presented again even when it has not changed: the
// framebuffer device is shared with the console, which may have written over it.
inline constexpr uint32_t kRepresentFrames = 62;

// What the screen shows: kept by the frame loop from frame to frame.
struct ShownFrame {
    std::optional<FrameKey> key;  // of the picture in the back buffer; none after an animated frame
    uint32_t frames_since_present = 0;
    bool skip_unchanged = true;  // false draws and presents every frame
    // Counted for the tests and the measurements.
    uint64_t drawn = 0;
    uint64_t presented = 0;
};

// Draws the whole screen into the back buffer while holding the covers lock, unless `must_draw`
// is false and the picture would be the one already there; then presents it when it was drawn,
// when the window lost it or when the periodic refresh is due; otherwise only reads the window's
// events. The lyrics scroll advances in every frame either way.
void show_frame(AppContext& app, ShownFrame& shown, AudioPlayer::Instant now, bool must_draw);

}  // namespace wavelark
