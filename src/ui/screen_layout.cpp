/*
 * Builds the ScreenLayout for a canvas size: the boxes and coordinates the screens draw with. The
 * width selects one of two tables of fixed values and the height another. Everything else is
 * derived from those tables and the canvas size, such as the centred browser grid, keyboard and
 * update panels, and a lyrics panel stretched toward the right and bottom edges. The result is a
 * plain value built fresh on each call.
 */
#include "ui/screen_layout.hpp"

#include <algorithm>

namespace wavelark {
namespace {

// The values that differ between narrow and wide screens.
struct WidthValues {
    bool large;
    int cols;
    int card_w;
    int card_h;
    int card_cover;
    int card_cover_inset;
    // Top rows of the two card rows of a browser page.
    int row_top[2];
    int first_tab_x;
    int footer_text_w;
    int footer_bar_w;
    int page_dots_y;
    int vinyl_cover;
    int vinyl_cover_x;
    int vinyl_cover_y;
    int record_offset_x;  // of the record's centre beyond the cover's middle
    int hardware_w;
    int hardware_rule_w;
    int hardware_value_right;
    int details_x;
    int details_margin;  // the canvas width less the details' width
    float vinyl_title_px;
    int vinyl_visualizer_h;
    int side_button_w;
    int lyrics_x;
    int lyrics_w;
    int lyrics_cover;
    int lyrics_cover_x;
    int lyrics_panel_x;
    int lyrics_panel_margin;  // right of the panel
};

// The values that differ between short and tall screens.
struct HeightValues {
    int hardware_h;
    int hardware_row_step;
    int info_h;
    bool eq_line;
    int lyrics_visualizer_h;
};

// Values follow the field order of WidthValues, so both tables must keep that order.
constexpr WidthValues kNarrow{false, 3,   300, 290, 200, 50,  {74, 380}, 280, 260, 100, 674, 300, 48,  80,  128,
                              360,   328, 392, 430, 466, 25.0f, 70,  120, 28,  320, 220, 78,  372, 28};
constexpr WidthValues kWide{true, 4,   276, 264, 180, 48,  {82, 358}, 420, 380, 150, 644, 310, 54,  76,  144,
                            380,  348, 418, 460, 508, 28.0f, 78,  140, 40,  380, 250, 105, 452, 40};
// In order: hardware box height, hardware row step, info height, whether the equaliser line shows,
// and the lyrics visualizer height.
constexpr HeightValues kShort{230, 22, 70, false, 42};
constexpr HeightValues kTall{270, 25, 86, true, 54};

// The first row below the karaoke panel's heading and its divider (row 118): lyric lines easing
// upwards are cut off there, never drawn through the divider.
constexpr int kLyricsLinesTop = 119;

}  // namespace

ScreenLayout screen_layout(int width, int height) {
    // The wide values apply from kLargeLayoutWidth on, and the tall ones from kTallLayoutHeight
    // on.
    const WidthValues& w = width >= kLargeLayoutWidth ? kWide : kNarrow;
    const HeightValues& h = height >= kTallLayoutHeight ? kTall : kShort;
    ScreenLayout layout{};
    layout.width = width;
    layout.height = height;

    layout.header = {w.large, w.first_tab_x};

    BrowserLayout& browser = layout.browser;
    // A page holds two rows of cards. The grid is centred with 24-column gaps: 3 cards of 300 on a
    // 1280-wide canvas start at (1280 - 972 + 24) / 2 = 166.
    browser = {w.cols, 2 * w.cols, w.card_w, w.card_h, w.card_cover, w.card_cover_inset, {w.row_top[0], w.row_top[1]},
               (width - (w.card_w + 24) * w.cols + 24) / 2, w.page_dots_y};

    // The footer takes the bottom 68 rows.
    const int footer_top = height - 68;
    layout.footer = {footer_top, w.footer_text_w, w.footer_text_w + 134,
                     Box{w.footer_text_w + 264, height - 38, w.footer_bar_w, 6}, Box{82, height - 46, 25, 24}, w.large};

    // The keyboard is at most 780 wide and leaves at least 32 columns on each side; its corner
    // radius never exceeds half of either side.
    const int keyboard_w = std::min(width - 64, 780);
    constexpr int kPanelH = kKeyboardPanelHeight;
    layout.keyboard = {Box{(width - keyboard_w) / 2, (height - kPanelH) / 2, keyboard_w, kPanelH},
                       std::min({keyboard_w / 2, kPanelH / 2, kKeyboardCornerRadius}), (keyboard_w - 90) / 10};

    const int update_w = std::min(width - 80, 860);
    const int update_x = (width - update_w) / 2;
    // The update panel starts at row 80 and is at most 520 tall; its install bar sits at the fixed
    // row 363.
    layout.update = {Box{update_x, 80, update_w, std::min(height - 160, 520)},
                     Box{update_x + 48, 363, update_w - 96, 14}, (update_w - 84) / 2};

    VinylLayout& vinyl = layout.vinyl;
    const int cs = w.vinyl_cover;
    vinyl.cover = {w.vinyl_cover_x, w.vinyl_cover_y, cs, cs};
    vinyl.record_x = cs / 2 + w.record_offset_x;
    vinyl.record_y = cs / 2 + w.vinyl_cover_y;
    // The record's radius is 5 rows short of half the cover, and its streaks end 16 short of half
    // the cover.
    vinyl.record_r = cs / 2 - 5;
    vinyl.hardware = {w.vinyl_cover_x, w.vinyl_cover_y + cs + 16, w.hardware_w, h.hardware_h};
    vinyl.hardware_rule_w = w.hardware_rule_w;
    vinyl.hardware_value_right = w.hardware_value_right;
    vinyl.hardware_row_step = h.hardware_row_step;
    vinyl.cover_radius = 16;
    vinyl.streak_length = cs / 2 - 16;
    vinyl.details_x = w.details_x;
    vinyl.details_w = width - w.details_margin;
    vinyl.title_px = w.vinyl_title_px;
    // The visualizer starts 102 rows below the cover's top; the progress bar is 18 rows below the
    // visualizer, and the times baseline is 40 rows below it.
    vinyl.visualizer = {w.details_x, w.vinyl_cover_y + 102, vinyl.details_w, w.vinyl_visualizer_h};
    const int below_visualizer = vinyl.visualizer.y + vinyl.visualizer.h;
    vinyl.progress = {w.details_x, below_visualizer + 18, vinyl.details_w, 8};
    vinyl.times_baseline = below_visualizer + 40;
    vinyl.side_button_w = w.side_button_w;
    vinyl.info_h = h.info_h;
    vinyl.eq_line = h.eq_line;

    LyricsLayout& lyrics = layout.lyrics;
    lyrics.column_x = w.lyrics_x;
    lyrics.column_w = w.lyrics_w;
    const int p = w.lyrics_cover;
    lyrics.cover = {w.lyrics_cover_x, 80, p, p};
    lyrics.progress = {w.lyrics_x, p + 158, w.lyrics_w, 6};
    lyrics.times_baseline = p + 178;
    lyrics.visualizer = {w.lyrics_x, p + 196, w.lyrics_w, h.lyrics_visualizer_h};
    // The panel spans from lyrics_panel_x to lyrics_panel_margin short of the right edge, and from
    // row 74 to 24 rows above the bottom.
    lyrics.panel = {w.lyrics_panel_x, 74, width - w.lyrics_panel_x - w.lyrics_panel_margin, height - 98};
    // The lines centre halfway between row 80 and the bottom edge: on a 720-row canvas it is row
    // 400.
    lyrics.centre = (height + 80) / 2;
    lyrics.lines_top = kLyricsLinesTop;
    // The area reaches the canvas's right and bottom edges rather than the panel's, since a long
    // current line can run past the panel.
    lyrics.lines_area = {lyrics.panel.x, kLyricsLinesTop, width, height};
    return layout;
}

}  // namespace wavelark
