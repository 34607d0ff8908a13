#pragma once
// Sizes of the browser that depend on the screen width: the small layout below 1100 pixels
// (1024 x 768), the large one from 1100 up (1280 x 720).
namespace wavelark {

inline constexpr int kLargeLayoutWidth = 1100;

// The one width rule of every screen: the large layout from kLargeLayoutWidth up.
constexpr bool large_layout(int width) { return width >= kLargeLayoutWidth; }

struct BrowserLayout {
    bool large;
    int cols;      // of the card grid, which key handling moves through too
    int per_page;  // two rows of cards
    int card_w;
    int card_h;
    int cover;
    int cover_inset;
    int row_top[2];
    int first_tab_x;
    int footer_text_w;
    int footer_bar_w;
    int page_dots_y;
};

constexpr BrowserLayout browser_layout(int width) {
    if (large_layout(width)) return {true, 4, 8, 276, 264, 180, 48, {82, 358}, 420, 380, 150, 644};
    return {false, 3, 6, 300, 290, 200, 50, {74, 380}, 280, 260, 100, 674};
}

}  // namespace wavelark
