/*
 * Draws the now-playing screen and decides which track, cover and karaoke lines it shows.
 * draw_now_playing picks the track, builds a NowPlayingView with the progress fraction, and
 * usually draws the common header frame followed by the vinyl or lyrics view. When karaoke lines
 * are shown and a picture of the lines area is kept under a matching backdrop key, it restores
 * that picture, redraws only the screen outside the area, and draws the lines over it.
 * advance_lyrics_scroll eases state.lyrics_scroll toward the index of the line the player's clock
 * places, using the same conditions that decide whether lines are shown.
 */
#include <optional>
#include <string>

#include "graphics/primitives.hpp"
#include "ui/karaoke.hpp"
#include "ui/now_playing_view.hpp"
#include "ui/palette.hpp"
#include "ui/screens.hpp"
#include "ui/text_layout.hpp"

namespace wavelark {
namespace {

using namespace palette;

void draw_common_frame(Graphics& g, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
                       const CoverImage* cover, bool animating) {
    const Canvas& canvas = g.canvas;
    const int width = layout.width;
    const int height = layout.height;
    const std::optional<ImageView> image = cover ? std::optional(image_view(*cover)) : std::nullopt;
    const ImageView* backdrop_image = image ? &*image : nullptr;
    // The lyrics view darkens the whole backdrop; done in the same pass as the backdrop.
    if (state.lyrics_view) draw_backdrop_with_overlay(canvas, backdrop_image, width, height, 0xCC090C12);
    else draw_backdrop(canvas, backdrop_image, width, height);
    // The header divider at row 56 is drawn only on screens taller than that.
    if (height > 56) fill_rect(canvas, 0, 56, width, 1, 0x22FFFFFF);

    fill_circle(canvas, 34, 30, 5, animating ? kCyan : kGold);
    draw_text(g, state.lyrics_view ? "WAVELARK LIVE LYRICS" : "WAVELARK HI-RES AUDIO", 46, 36, kWhite, 15);

    const std::string_view chip = state.lyrics_view ? "[Y] ĐỔI SANG ĐĨA THAN XOAY" : "[Y] XEM LỜI BÀI HÁT KARAOKE";
    const int chip_w = measure_text(g, chip, 13);
    // The chip is centred on the canvas, and its pill reaches 14 columns beyond the text on each
    // side.
    const int chip_x = (width - chip_w) / 2;
    fill_rounded_rect(canvas, chip_x - 14, 16, chip_w + 28, 26, 13, 0x3300E5FF);
    stroke_rounded_rect(canvas, chip_x - 14, 16, chip_w + 28, 26, 13, 1, kCyan);
    draw_text(g, chip, chip_x, 34, kCyan, 13);

    const std::string output = std::string(kOutputLabel) + " | VOL " + std::to_string(player.volume_percent) + "%";
    draw_text_right(g, output, width - 34, 36, kLight, 14);
}

}  // namespace

const Track* shown_track(const AppState& state, const PlayerView& player) {
    // The playing track wins over the selection; a selection index past the list's end gives no
    // track.
    if (player.current_track) return &*player.current_track;
    if (state.selected < state.list.size()) return &state.list[state.selected];
    return nullptr;
}

const CoverImage* shown_cover(const Track* track, const CoverImages& covers) {
    return track ? find_cover(covers, track->cover_url) : nullptr;
}

const std::vector<LyricLine>* karaoke_lines_shown(const AppState& state, const PlayerView& player) {
    // Lines count as shown only in the now-playing mode with the lyrics view on, loading finished,
    // a non-empty list and a track to show.
    if (state.mode != AppMode::NowPlaying || !state.lyrics_view || state.lyrics_loading) return nullptr;
    if (!state.lyrics_lines || state.lyrics_lines->empty() || !shown_track(state, player)) return nullptr;
    return &*state.lyrics_lines;
}

void advance_lyrics_scroll(AppState& state, const PlayerView& player, PlayerView::Instant now) {
    if (const auto* lines = karaoke_lines_shown(state, player)) {
        state.lyrics_scroll =
            eased_lyrics_scroll(state.lyrics_scroll, current_lyric(*lines, karaoke_clock_ms(player, now)).index);
    }
}

namespace {

void draw_view(const NowPlayingView& view, const AppState& state, PlayerView::Instant now) {
    draw_common_frame(view.graphics, view.layout, state, view.player, view.cover, view.animating);
    if (state.lyrics_view) draw_lyrics_view(view, state, now);
    else draw_vinyl_view(view, state);
}

}  // namespace

void draw_now_playing(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
                      const CoverImages& covers, PlayerView::Instant now) {
    const Track* track = shown_track(state, player);
    const CoverImage* cover = shown_cover(track, covers);
    const bool animating = player.is_playing && !player.is_paused;
    if (!track) {
        draw_common_frame(graphics, layout, state, player, cover, animating);
        draw_text_centred(graphics, "Chưa chọn bài hát - Bấm [B] để quay lại danh sách", 0, layout.width,
                          layout.height / 2, kGrey, 18);
        return;
    }
    // A missing duration falls back to kAssumedTrackLengthSecs, and a length of 0 gives fraction 0
    // instead of a division by zero; 90 s into 180 s gives 0.5.
    const uint32_t length = track->duration_secs.value_or(kAssumedTrackLengthSecs);
    const float fraction =
        length == 0 ? 0.0f : static_cast<float>(player.position_secs) / static_cast<float>(length);
    const NowPlayingView view{graphics, layout, *track, cover, player, animating, fraction, length};
    const CanvasRect& area = layout.lyrics.lines_area;
    // A full redraw happens when no lines are shown or the kept picture's key no longer matches,
    // for example after a different cover changes the backdrop glow.
    if (!karaoke_lines_shown(state, player) || !area_kept(graphics, area, lyrics_backdrop_key(view))) {
        draw_view(view, state, now);
        return;
    }
    // The picture under the karaoke lines is the one kept: it is copied back, the rest of the
    // screen (above the area and left of it, which lies in the bottom right corner) is drawn as
    // always, and the lines over the kept picture.
    restore_kept_area(graphics);
    Canvas& canvas = graphics.canvas;
    // The two parts cover everything outside the lines area: the full-width strip above it and the
    // strip left of it down to the bottom. The view is drawn once in each part that is not clipped
    // away.
    for (const CanvasRect& part : {CanvasRect{0, 0, layout.width, area.y0}, CanvasRect{0, area.y0, area.x0, layout.height}}) {
        const ScopedClip clip(canvas, part);
        if (!canvas.clip.empty()) draw_view(view, state, now);
    }
    // The lines are clipped to the area, so they stay within the restored picture.
    const ScopedClip clip(canvas, area);
    draw_lyric_lines(view, state, now);
}

}  // namespace wavelark
