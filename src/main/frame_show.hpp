#pragma once
// The drawing and presenting steps of a frame, left out when the frame to show is the one already
// shown (nothing that the drawing reads has changed and nothing animates), and kept to the moving
// parts when only they changed (music playing, the install bar, the lyrics spinner).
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
    std::optional<FrameKey> key;  // of the picture in the back buffer
    uint32_t frame_count = 0;     // the frame counter that picture was drawn with
    uint32_t frames_since_whole = 0;  // since the whole picture was last presented
    // False draws and presents every frame whole; true leaves out what has not changed.
    bool skip_unchanged = true;
    // Counted for the tests and the measurements.
    uint64_t drawn = 0;              // whole pictures
    uint64_t drawn_regions = 0;      // frames drawn only where something moved
    uint64_t presented = 0;          // whole pictures
    uint64_t presented_regions = 0;
};

// Draws into the back buffer while holding the covers lock: nothing when the picture would be the
// one already there, only the moving regions when nothing else changed, else the whole screen (also
// when `must_draw` is set and for the periodic refresh). Presents what was drawn: the whole picture,
// or only the regions; the whole picture also when the window lost it. Otherwise only reads the
// window's events. The lyrics scroll advances in every frame either way.
void show_frame(AppContext& app, ShownFrame& shown, AudioPlayer::Instant now, bool must_draw);

}  // namespace wavelark
