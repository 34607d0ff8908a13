/*
 * Builds the record that frames are compared by and decides which frames must be drawn anyway.
 * frame_key copies the screen state and the player's shown fields, zeroes the per-frame values in
 * its state copy, and adds what the clock shows only through the karaoke line.
 */
#include "ui/frame_key.hpp"

#include "ui/screens.hpp"

namespace wavelark {

// Any one of these means the frame counter changes the picture from one frame to the next.
bool frame_animates(const AppState& state, const PlayerView& player) {
    if (player.is_playing && !player.is_paused) return true;
    if (state.update_installing) return true;
    return state.mode == AppMode::NowPlaying && state.lyrics_view && state.lyrics_loading;
}

FrameKey frame_key(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
                   const CoverMap& covers, PlayerView::Instant now) {
    FrameKey key{.state = state,
                 .track = player.current_track,
                 .playing = player.is_playing,
                 .paused = player.is_paused,
                 .volume_percent = player.volume_percent,
                 .position_secs = player.position_secs,
                 .eq_profile = player.eq_profile,
                 .cover_stores = covers.stores,
                 .karaoke = std::nullopt,
                 .lyrics_scroll = state.lyrics_scroll};
    // Opacity follows the track shown on screen; with no cover the placeholder counts as opaque.
    const CoverImage* cover = shown_cover(shown_track(state, player), covers.images);
    key.cover_opaque = cover == nullptr || cover->opaque;
    // Both change every frame; the scroll is kept in its own field instead, so only the frame
    // counter is left out of the comparison.
    key.state.frame_count = 0;
    key.state.lyrics_scroll = 0.0f;
    if (karaoke_lines_shown(state, player) != nullptr) {  // then the state's list is not null
        // Computed only while the karaoke list is shown, so otherwise the clock never makes two
        // keys differ.
        key.karaoke = current_lyric_shown(graphics, layout, state.lyrics_lines, player, now);
    }
    return key;
}

}  // namespace wavelark
