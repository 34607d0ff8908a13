/*
 * Draws the lyrics variant of the now-playing screen: a left column with the cover, titles,
 * progress, times, visualizer and button hints, and a right panel that shows a spinner, a
 * no-lyrics message or the karaoke lines. draw_lyrics_view draws the column, then the panel. Once
 * the panel's backdrop and heading are painted and a non-empty list exists, the panel keeps a
 * picture of the lines area under a key built from the backdrop glow, and draws the lines over it.
 * Later frames can restore that picture and redraw only the lines through draw_lyric_lines.
 * current_lyric_shown turns the player's clock into the current line's index, text size and sung
 * split column, measuring text only as far as the result can change a pixel.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "graphics/kept_area.hpp"
#include "graphics/primitives.hpp"
#include "ui/widgets.hpp"
#include "ui/karaoke.hpp"
#include "ui/now_playing_view.hpp"
#include "ui/palette.hpp"
#include "ui/screens.hpp"
#include "ui/text_layout.hpp"

namespace wavelark {
namespace {

using namespace palette;

// Spinner frames: the loading text advances one frame every 6 frame counts and cycles through all
// 4.
constexpr std::array<std::string_view, 4> kSpinner{"⠋", "⠙", "⠹", "⠸"};

void draw_left_column(const NowPlayingView& view, const AppState& state) {
    Graphics& g = view.graphics;
    const Canvas& canvas = g.canvas;
    const LyricsLayout& lyrics = view.layout.lyrics;
    const int lx = lyrics.column_x;
    const int lw = lyrics.column_w;
    const Box& cover = lyrics.cover;

    // The shadow is offset 6 columns right and 8 rows down, and is painted first so the cover
    // covers all of it but its lower right edge.
    fill_rounded_rect(canvas, cover.x + 6, cover.y + 8, cover.w, cover.h, 16, 0xAA000000);
    if (view.cover) {
        draw_cover(g, *view.cover, cover.x, cover.y, cover.w, cover.h, 16);
        stroke_rounded_rect(canvas, cover.x, cover.y, cover.w, cover.h, 16, 1, 0x33FFFFFF);
    } else {
        fill_rounded_rect(canvas, cover.x, cover.y, cover.w, cover.h, 16, kRaised);
        stroke_rounded_rect(canvas, cover.x, cover.y, cover.w, cover.h, 16, 1, kBorder);
        draw_text_centred(g, "♪", cover.x, cover.w, cover.y + cover.h / 2 + 16, kCyan, 48);
    }

    // The text rows follow the cover's height: for a cover of 220 the title baseline is row 324
    // and the artist line row 348.
    const int p = cover.h;
    draw_text_ellipsized(g, view.track.title, lx, p + 104, lw, kWhite, 20);
    draw_text_ellipsized(g, view.track.artist + " • " + view.track.album, lx, p + 128, lw, kCyan, 14);
    const Box& progress = lyrics.progress;
    draw_progress_bar(canvas, progress.x, progress.y, progress.w, progress.h, view.fraction);
    draw_text(g, minutes_seconds(view.player.position_secs), lx, lyrics.times_baseline, kCyan, 13);
    draw_text_right(g, minutes_seconds(view.length), lx + lw, lyrics.times_baseline, kLight, 13);

    const Box& visualizer = lyrics.visualizer;
    draw_visualizer(canvas, visualizer.x, visualizer.y, visualizer.w, visualizer.h, 16, state.frame_count,
                    view.animating);
    // The hint box starts 16 rows below the visualizer, and its text baseline lies 26 rows into
    // the 42-row box.
    const int y0 = visualizer.y + visualizer.h;
    fill_rounded_rect(canvas, lx, y0 + 16, lw, 42, 10, kPanel);
    stroke_rounded_rect(canvas, lx, y0 + 16, lw, 42, 10, 1, kBorder);
    draw_text_centred(g, "[Y] Đĩa than  [A] Tạm dừng  [B] Trở về", lx, lw, y0 + 42, kGrey, 13);
}

// Draws a tinted box, a gold note and the text, cyan up to shown.split_x and white after it; while
// the line is partly sung, a small cyan marker with a glow sits at the split column.
void draw_current_line(Graphics& g, const LyricLine& line, const CurrentLyric& shown, int px, int pw, int baseline) {
    const Canvas& canvas = g.canvas;
    fill_rounded_rect(canvas, px + 16, baseline - 32, pw - 32, 46, 12, 0x3300E5FF);
    stroke_rounded_rect(canvas, px + 16, baseline - 32, pw - 32, 46, 12, 1, 0x8800E5FF);
    draw_text(g, "♪", px + 28, baseline - 1, kGold, 16);

    const int xs = shown.split_x;
    draw_text_split(g, line.text, px + 50, baseline, xs, kCyan, kWhite, shown.size);
    if (shown.marker) {
        // The marker sits 45% of the text size above the baseline: at size 22 that is 9 rows up,
        // after truncation of 9.9.
        const int ym = baseline - static_cast<int>(shown.size * 0.45f);
        fill_rect(canvas, xs, ym - 3, 1, 1, kCyan);
        // The rows have widths 1, 5, 7, 5 and 1 around xs, so the cross reaches 3 columns and rows
        // each way; the radius-5 glow is painted over it.
        for (const int row : {ym - 2, ym - 1, ym + 1, ym + 2}) fill_rect(canvas, xs - 2, row, 5, 1, kCyan);
        fill_rect(canvas, xs - 3, ym, 7, 1, kCyan);
        fill_rect(canvas, xs, ym + 3, 1, 1, kCyan);
        fill_circle(canvas, xs, ym, 5, 0x4400E5FF);
    }
}

void draw_karaoke(const NowPlayingView& view, const AppState& state, const std::vector<LyricLine>& lines,
                  PlayerView::Instant now) {
    Graphics& g = view.graphics;
    const ScreenLayout& layout = view.layout;
    const Box& panel = layout.lyrics.panel;
    // Lines easing past the heading are cut off below its divider.
    const ScopedClip below_heading(g.canvas, layout.lyrics.lines_area);
    // When the lines area lies wholly outside the current clip nothing can show, so the clock and
    // the text measuring are skipped.
    if (g.canvas.clip.empty()) return;
    // This takes the state's list itself rather than `lines`, because the list is what the kept
    // text measurements are handed.
    const CurrentLyric current = current_lyric_shown(g, layout, state.lyrics_lines, view.player, now);
    for (size_t j = 0; j < lines.size(); ++j) {
        const int baseline = lyric_baseline(layout.lyrics.centre, state.lyrics_scroll, j);
        // Skips lines whose baseline is above row 108 or less than 28 rows from the bottom edge,
        // so lines that cannot show are neither measured nor drawn.
        if (baseline < 108 || baseline > layout.height - 28) continue;
        if (j == current.index) {
            draw_current_line(g, lines[j], current, panel.x, panel.w, baseline);
        } else {
            // Lines already sung (index below the current one) get a more opaque colour than lines
            // still to come.
            draw_text_ellipsized(g, lines[j].text, panel.x + 50, baseline, panel.w - 75,
                                 j < current.index ? 0x66B0BEC5 : 0x38FFFFFF, kLyricPx);
        }
    }
}

void draw_lyrics_panel(const NowPlayingView& view, const AppState& state, PlayerView::Instant now) {
    Graphics& g = view.graphics;
    const Canvas& canvas = g.canvas;
    const LyricsLayout& lyrics = view.layout.lyrics;
    const Box& panel = lyrics.panel;
    const int px = panel.x;
    const int pw = panel.w;
    fill_rounded_rect(canvas, px, panel.y, pw, panel.h, 20, 0x99101622);
    stroke_rounded_rect(canvas, px, panel.y, pw, panel.h, 20, 1, 0x3300E5FF);

    draw_text(g, "LỜI BÀI HÁT ĐỒNG BỘ (KARAOKE)", px + 24, 106, kCyan, 14);
    // The line count is shown only when a list exists, even an empty one.
    if (state.lyrics_lines) {
        draw_text_right(g, std::to_string(state.lyrics_lines->size()) + " dòng", px + pw - 24, 106, kGrey, 13);
    }
    fill_rect(canvas, px + 24, 118, pw - 48, 1, 0x22FFFFFF);

    const int centre = lyrics.centre;
    // The order of the checks matters: loading wins over any old list, then a missing list, then
    // an empty one, and only a non-empty list reaches the karaoke lines. At frame 13 the spinner
    // shows frame 13 / 6 = 2.
    if (state.lyrics_loading) {
        const std::string_view spinner = kSpinner[(state.frame_count / 6) % 4];
        draw_text_centred(g, std::string(spinner) + " Đang tìm và tải lời bài hát từ LRCLIB...", px, pw, centre, kCyan, 16);
        draw_text_centred(g, "Tự động phân giải phụ đề .lrc theo mili-giây...", px, pw, centre + 28, kGrey, 13);
    } else if (!state.lyrics_lines) {
        draw_text_centred(g, "Chưa có lời bài hát đồng bộ", px, pw, centre - 10, kGrey, 16);
        draw_text_centred(g, "LRCLIB không tìm thấy bản ghi khớp. Bấm [Y] để quay lại Đĩa Than.", px, pw, centre + 18,
                          kDimText, 13);
    } else if (state.lyrics_lines->empty()) {
        draw_text_centred(g, "Không có dữ liệu lời cho bài hát này", px, pw, centre, kGrey, 16);
    } else {
        // Everything under the lines is drawn by now: a whole picture of it is kept for the
        // frames that follow.
        if (const CanvasRect& area = lyrics.lines_area; clip_holds(canvas, area)) {
            const KeptAreaKey key = lyrics_backdrop_key(view);
            if (!area_kept(g, area, key)) keep_area(g, area, key);
        }
        draw_karaoke(view, state, *state.lyrics_lines, now);
    }
}

}  // namespace

CurrentLyric current_lyric_shown(Graphics& g, const ScreenLayout& layout, const LyricsList& list,
                                 const PlayerView& player, PlayerView::Instant now) {
    const std::vector<LyricLine>& lines = *list;
    // The karaoke clock at `now` picks the current line and the fraction of it already sung.
    const KaraokePosition position = current_lyric(lines, karaoke_clock_ms(player, now));
    CurrentLyric shown;
    shown.index = position.index;
    // An index past the end means no line is current; the default size and split column stay.
    if (position.index >= lines.size()) return shown;
    const std::string& text = lines[position.index].text;
    const Box& panel = layout.lyrics.panel;
    const int canvas_width = layout.width;

    // A line of any length is measured only as far as the result can change a pixel, and from
    // frame to frame only once: the list holds its lines unchanged. Beyond twice the room the
    // size is 16 whatever the full width.
    const int room = panel.w - 75;
    // Measured at 22 px: with room 300 and a width of 400 the size becomes 300 / 400 × 22 = 16.5.
    const int width_at_22 = measure_kept_text_up_to(g, list, text, kCurrentLyricPx, 2 * room);
    if (width_at_22 > room) {
        shown.size = std::max(static_cast<float>(room) / static_cast<float>(width_at_22) * kCurrentLyricPx, 16.0f);
    }
    // The split column only matters while it (with the marker's glow) can touch the canvas; a
    // width that puts it further right is as good as the full one.
    const float fraction = position.fraction;
    const int text_x = panel.x + 50;
    shown.split_x = text_x;
    if (fraction > 0.0f) {
        // `beyond` is the distance from the text start to the canvas edge plus 8 columns for the
        // marker. With fraction 0.5 and beyond 400 the limit is 800, and a text reported wider
        // than 800 puts the split at text_x + 400.
        const int beyond = std::max(canvas_width - text_x, 0) + 8;
        const float reach = static_cast<float>(beyond) / fraction;
        // A very small fraction can make reach exceed the int range, so it is capped before the
        // conversion.
        const int limit = reach < 2.0e9f ? static_cast<int>(reach) : std::numeric_limits<int>::max();
        const int tw = measure_kept_text_up_to(g, list, text, shown.size, limit);
        shown.split_x = tw > limit ? text_x + beyond : text_x + static_cast<int>(fraction * static_cast<float>(tw));
    }
    // The marker is hidden at the very start and end of a line.
    shown.marker = fraction > 0.01f && fraction < 0.99f;
    return shown;
}

KeptAreaKey lyrics_backdrop_key(const NowPlayingView& view) {
    const std::optional<ImageView> image = view.cover ? std::optional(image_view(*view.cover)) : std::nullopt;
    const std::optional<uint32_t> glow = backdrop_glow_colour(image ? &*image : nullptr);
    // The heading and its line count end above the area: the backdrop alone decides its pixels.
    return {glow ? (uint64_t{1} << 32 | *glow) : 0, 0};
}

void draw_lyric_lines(const NowPlayingView& view, const AppState& state, PlayerView::Instant now) {
    // Only a non-empty list has lines to draw; the backdrop and heading are not touched here.
    if (state.lyrics_lines && !state.lyrics_lines->empty()) draw_karaoke(view, state, *state.lyrics_lines, now);
}

void draw_lyrics_view(const NowPlayingView& view, const AppState& state, PlayerView::Instant now) {
    draw_left_column(view, state);
    draw_lyrics_panel(view, state, now);
}

}  // namespace wavelark
