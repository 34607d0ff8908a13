#pragma once
// What a frame of the screens is drawn from, as a small record the frame loop keeps of the picture
// it last drew: when the next frame's record is equal and nothing animates, the picture would come
// out the same pixel for pixel, and drawing it can be left out.
#include <cstdint>
#include <optional>

#include "audio/player_view.hpp"
#include "graphics/graphics.hpp"
#include "records/cover_image.hpp"
#include "records/track.hpp"
#include "ui/app_state.hpp"
#include "ui/now_playing_view.hpp"
#include "ui/screen_layout.hpp"

namespace wavelark {

// Every input of paint_screen but the frame counter and the clock. The canvas size, the font and
// the settings never change during a run. Whatever a screen starts to read must be added here.
struct FrameKey {
    AppState state;  // the whole screen state, with the frame counter and the lyrics scroll at 0
    // The player as the screens show it; its instants reach the picture only through `karaoke`.
    std::optional<Track> track;
    bool playing = false;
    bool paused = false;
    uint32_t volume_percent = 0;
    uint32_t position_secs = 0;
    EqProfile eq_profile = EqProfile::BassBoost;
    uint64_t cover_stores = 0;  // the cover map changes only by stores
    // The now-playing cover box hides what lies under it: the placeholder, or a cover without a
    // see-through pixel. Follows from the fields above; kept for the moving regions.
    bool cover_opaque = true;
    std::optional<CurrentLyric> karaoke;  // the clock as the karaoke list shows it, when shown
    float lyrics_scroll = 0.0f;           // the state's, kept apart: it moves with the clock

    friend bool operator==(const FrameKey&, const FrameKey&) = default;
};

// The frame counter moves something on screen: the equaliser icons, the visualizers and the
// turning record while music plays, the install bar, the lyrics spinner. Such a frame is always
// drawn. Errs toward drawing: a case in which nothing of it is visible still counts.
bool frame_animates(const AppState& state, const PlayerView& player);
// The key of the frame paint_screen would draw now. Call with the cover map locked.
FrameKey frame_key(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
                   const CoverMap& covers, PlayerView::Instant now);

}  // namespace wavelark
