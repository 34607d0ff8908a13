#include "ui/moving_regions.hpp"

#include <algorithm>
#include <climits>

#include "graphics/text.hpp"
#include "ui/karaoke.hpp"
#include "ui/now_playing_view.hpp"
#include "ui/widgets.hpp"

namespace wavelark {
namespace {

// The current karaoke line's box and marker, in rows from its baseline.
constexpr int kBoxTop = -34;
constexpr int kBoxBottom = 16;

// A progress bar with its knob's glow, and the times under it.
CanvasRect progress_region(const Box& bar, int times_baseline) {
    constexpr int kGlow = kProgressKnobGlow;
    return {bar.x - kGlow - 1, bar.y + bar.h / 2 - kGlow - 1, bar.x + bar.w + kGlow + 1, times_baseline + 4};
}

// What the turning record shows right of the cover: its streaks, up to their length from the
// centre. The cover's rounded corner lets them through there too.
CanvasRect record_region(const VinylLayout& vinyl) {
    const int reach = vinyl.streak_length + 1;
    return {vinyl.cover.x + vinyl.cover.w - vinyl.cover_radius, vinyl.record_y - reach, vinyl.record_x + reach + 1,
            vinyl.record_y + reach + 1};
}

CanvasRect unite(const CanvasRect& a, const CanvasRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

CanvasRect intersect(const CanvasRect& a, const CanvasRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Where each streak of the turning record was and is, as far as the cover lets it show: all of
// it under a cover with see-through pixels.
void add_record_regions(const VinylLayout& vinyl, Frames frames, bool cover_opaque, std::vector<CanvasRect>& regions) {
    const CanvasRect shown = cover_opaque ? record_region(vinyl) : CanvasRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    const auto before = record_turning_boxes(vinyl, frames.before);
    const auto now = record_turning_boxes(vinyl, frames.now);
    for (size_t side = 0; side < before.size(); ++side) regions.push_back(intersect(unite(before[side], now[side]), shown));
}

// While the karaoke lines scroll or the current line changes, the rows of each line that moved or
// became or stopped being the current one, from where it was to where it is: the current lines
// with their box, the others as far as their glyphs reach. A line keeps its pixels while its
// whole-pixel baseline stays, however the scroll eases below a pixel. The rows between the lines
// show the unchanged panel in both frames. Bands that nearly touch are joined: each region is a
// pass over the screen.
void add_line_bands(Graphics& graphics, const ScreenLayout& layout, const FrameKey& before, const FrameKey& now,
                    std::vector<CanvasRect>& regions) {
    const LyricsLayout& lyrics = layout.lyrics;
    const auto [line_top, line_bottom] = text_row_reach(graphics, kLyricPx);
    const auto [current_top, current_bottom] = text_row_reach(graphics, kCurrentLyricPx);
    const float low_scroll = std::min(before.lyrics_scroll, now.lyrics_scroll);
    const float high_scroll = std::max(before.lyrics_scroll, now.lyrics_scroll);
    constexpr int kMargin = 2 * kLyricLineSpacing;
    const float first = (static_cast<float>(lyrics.lines_top - lyrics.centre - kMargin) + low_scroll) / kLyricLineSpacing;
    const float last = (static_cast<float>(layout.height - lyrics.centre + kMargin) + high_scroll) / kLyricLineSpacing;
    const size_t count = now.state.lyrics_lines ? now.state.lyrics_lines->size() : 0;
    std::vector<CanvasRect> bands;
    for (size_t j = first > 0.0f ? static_cast<size_t>(first) : 0; j < count && static_cast<float>(j) <= last; ++j) {
        const int was = lyric_baseline(lyrics.centre, before.lyrics_scroll, j);
        const int is = lyric_baseline(lyrics.centre, now.lyrics_scroll, j);
        const bool was_current = j == before.karaoke->index;
        const bool is_current = j == now.karaoke->index;
        if (was == is && was_current == is_current) continue;
        const bool current = was_current || is_current;
        const int top = current ? std::min(kBoxTop, current_top) : line_top;
        const int bottom = (current ? std::max(kBoxBottom, current_bottom) : line_bottom) + 1;
        const int y0 = std::max(std::min(was, is) + top, lyrics.lines_top);
        const int y1 = std::min(std::max(was, is) + bottom, layout.height);
        if (y0 >= y1) continue;
        constexpr int kJoinGap = 8;
        if (!bands.empty() && y0 <= bands.back().y1 + kJoinGap) bands.back().y1 = std::max(bands.back().y1, y1);
        else bands.push_back({lyrics.panel.x, y0, layout.width, y1});
    }
    regions.insert(regions.end(), bands.begin(), bands.end());
}

void add_lyrics_regions(Graphics& graphics, const ScreenLayout& layout, const FrameKey& before, const FrameKey& now, bool animating,
                        std::vector<CanvasRect>& regions) {
    const LyricsLayout& lyrics = layout.lyrics;
    if (animating) regions.push_back(lyrics.visualizer.rect());
    if (before.position_secs != now.position_secs) regions.push_back(progress_region(lyrics.progress, lyrics.times_baseline));
    const Box& panel = lyrics.panel;
    if (now.state.lyrics_loading) {  // the spinner turns
        regions.push_back({panel.x, lyrics.centre - 24, panel.x + panel.w, lyrics.centre + 8});
        return;
    }
    if (!now.karaoke || !before.karaoke) return;
    const CurrentLyric& was = *before.karaoke;
    const CurrentLyric& is = *now.karaoke;
    if (before.lyrics_scroll != now.lyrics_scroll || was.index != is.index) {
        add_line_bands(graphics, layout, before, now, regions);
    }
    if (was.index != is.index || was == is) return;
    // The same line sung further: unless it moved (its band holds it), only the columns between
    // the two split columns change colour, and the marker moves from the one to the other. The
    // text runs on to the canvas edge when it is too long for the panel.
    const int baseline = lyric_baseline(lyrics.centre, now.lyrics_scroll, is.index);
    if (baseline != lyric_baseline(lyrics.centre, before.lyrics_scroll, is.index)) return;
    int x0 = panel.x;
    int x1 = layout.width;
    if (was.size == is.size) {
        constexpr int kMarkerReach = 5;  // the marker's glow radius; its cross reaches 3
        x0 = std::min(was.split_x, is.split_x) - kMarkerReach;
        x1 = std::max(was.split_x, is.split_x) + kMarkerReach + 1;
    }
    regions.push_back({x0, std::max(lyrics.lines_top, baseline + kBoxTop), x1, baseline + kBoxBottom});
}

void add_browser_regions(const ScreenLayout& layout, const FrameKey& before, const FrameKey& now, bool animating,
                         std::vector<CanvasRect>& regions) {
    const AppState& state = now.state;
    if (state.tab == BrowserTab::Update) {
        if (state.update_installing) regions.push_back(layout.update.install_bar.rect());
        return;
    }
    if (!now.track) return;
    const FooterLayout& footer = layout.footer;
    if (animating) {
        regions.push_back(footer.eq_icon.rect());
        const BrowserLayout& browser = layout.browser;
        const auto per_page = static_cast<size_t>(browser.per_page);
        const size_t first = state.page * per_page;
        const size_t end = std::min(first + per_page, state.list.size());
        for (size_t index = first; index < end; ++index) {
            if (state.list[index].id != now.track->id) continue;
            regions.push_back(card_eq_icon(browser, card_box(browser, static_cast<int>(index - first))).rect());
        }
    }
    if (before.position_secs != now.position_secs) {
        regions.push_back({footer.time_x - 2, footer.bar.y - 8, footer.bar.x + footer.bar.w + 2, footer.bar.y + footer.bar.h + 8});
    }
}

}  // namespace

bool differs_only_in_moving_parts(const FrameKey& before, const FrameKey& now) {
    return before.state == now.state && before.track == now.track && before.playing == now.playing &&
           before.paused == now.paused && before.volume_percent == now.volume_percent &&
           before.eq_profile == now.eq_profile && before.cover_stores == now.cover_stores;
}

std::vector<CanvasRect> moving_regions(Graphics& graphics, const ScreenLayout& layout, const FrameKey& before, const FrameKey& now,
                                      Frames frames) {
    std::vector<CanvasRect> regions;
    const AppState& state = now.state;
    const bool animating = now.playing && !now.paused;
    if (state.mode != AppMode::NowPlaying) {
        add_browser_regions(layout, before, now, animating, regions);
    } else if (now.track || state.selected < state.list.size()) {
        if (state.lyrics_view) {
            add_lyrics_regions(graphics, layout, before, now, animating, regions);
        } else {
            const VinylLayout& vinyl = layout.vinyl;
            if (animating) {
                add_record_regions(vinyl, frames, now.cover_opaque, regions);
                regions.push_back(vinyl.visualizer.rect());
            }
            if (before.position_secs != now.position_secs) regions.push_back(progress_region(vinyl.progress, vinyl.times_baseline));
        }
    }
    for (CanvasRect& r : regions) {
        r = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, layout.width), std::min(r.y1, layout.height)};
    }
    std::erase_if(regions, [](const CanvasRect& r) { return r.empty(); });
    return regions;
}

}  // namespace wavelark
