#pragma once
// Where everything on the screens goes, for one screen size: one record per screen, filled once
// from the size. The sizes that differ between screens come from a set of values per screen
// class (the width decides the small or large set, the height the short or tall one); the rest is
// worked out from the width and height. Adding a screen size means adding its set of values.
#include "framebuffer/framebuffer.hpp"

namespace wavelark {

// The two thresholds of every screen: the large layout from this width up (1280 x 720), the
// taller boxes from this height up (1024 x 768).
inline constexpr int kLargeLayoutWidth = 1100;
inline constexpr int kTallLayoutHeight = 760;

struct Box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    CanvasRect rect() const { return {x, y, x + w, y + h}; }
};

// The browser's header band: logo, tabs, output and volume.
struct HeaderLayout {
    bool native_label;  // "HI-RES NATIVE" after the name
    int first_tab_x;
};

// The card grid of the list tabs.
struct BrowserLayout {
    int cols;      // which key handling moves through too
    int per_page;  // two rows of cards
    int card_w;
    int card_h;
    int cover;
    int cover_inset;
    int row_top[2];
    int grid_x;  // left edge of the first column
    int page_dots_y;
};

// The now-playing bar under the list tabs.
struct FooterLayout {
    int top;
    int text_w;  // title and artist lines
    int time_x;  // the position and length text
    Box bar;     // the mini progress bar
    Box eq_icon;
    bool search_hint;  // "[X] Tìm" among the key hints
};

// The search keyboard's panel: its height on every screen and the radius its corners are drawn with.
// The layout's radius is this one clamped as fill_rounded_rect clamps it, so the rectangle the
// browser skips under the panel is exactly the panel's straight part.
inline constexpr int kKeyboardPanelHeight = 440;
inline constexpr int kKeyboardCornerRadius = 24;

struct KeyboardLayout {
    Box panel;
    int radius;  // the panel's corners, as fill_rounded_rect clamps them
    int key_w;
};

struct UpdatePageLayout {
    Box panel;
    Box install_bar;  // the track of the moving segment
    int button_w;
};

// The vinyl view: the record behind the cover, the hardware panel under them, the details right.
struct VinylLayout {
    Box cover;
    int record_x;  // centre
    int record_y;
    int record_r;
    Box hardware;
    int hardware_rule_w;
    int hardware_value_right;
    int hardware_row_step;
    int cover_radius;
    int streak_length;  // of the light streaks on the turning record, from its centre
    int details_x;
    int details_w;
    float title_px;
    Box visualizer;
    Box progress;
    int times_baseline;  // the position and length under the progress bar
    int side_button_w;
    int info_h;
    bool eq_line;  // the equaliser line in the information box
};

// The lyrics view: cover, progress and visualizer left, the karaoke panel right.
struct LyricsLayout {
    int column_x;
    int column_w;
    Box cover;
    Box progress;
    int times_baseline;
    Box visualizer;
    Box panel;
    int centre;     // the reference line of the panel's texts
    int lines_top;  // the first row below the panel's heading and divider: no lyric line reaches above it
    // From the panel's left edge to the screen's right and from lines_top down: where the lyric
    // lines are drawn. Nothing of the left column reaches into it.
    CanvasRect lines_area;
};

struct ScreenLayout {
    int width;
    int height;
    HeaderLayout header;
    BrowserLayout browser;
    FooterLayout footer;
    KeyboardLayout keyboard;
    UpdatePageLayout update;
    VinylLayout vinyl;
    LyricsLayout lyrics;
};

ScreenLayout screen_layout(int width, int height);

// Card k of the page, counted left to right, first row then second.
inline Box card_box(const BrowserLayout& browser, int k) {
    return {browser.grid_x + (browser.card_w + 24) * (k % browser.cols), browser.row_top[k < browser.cols ? 0 : 1],
            browser.card_w, browser.card_h};
}
// The gap between an element of a card and the edge of the next: badges sit this far inside the cover.
inline constexpr int kCardGap = 8;
// The playing marker in the top right corner of a card's cover, and its equaliser icon.
inline Box card_marker(const BrowserLayout& browser, const Box& card) {
    return {card.x + browser.cover_inset + browser.cover - kCardGap - 36, card.y + 20, 36, 22};
}
inline Box card_eq_icon(const BrowserLayout& browser, const Box& card) {
    const Box marker = card_marker(browser, card);
    return {marker.x + 7, marker.y + 3, 25, 16};
}

}  // namespace wavelark
