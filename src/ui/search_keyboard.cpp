/*
 * Draws the search keyboard over the browser that was painted just before it. The browser is
 * dimmed around the panel first, then the opaque rounded panel, its title, the query box, the rows
 * of keys with the selected one highlighted, and the key hints are painted in that order. The
 * dimming has to come before the panel so that the panel's fill covers the dim inside its own
 * corner squares.
 */
#include <algorithm>
#include <string>

#include "graphics/primitives.hpp"
#include "ui/keyboard_rows.hpp"
#include "ui/palette.hpp"
#include "ui/screens.hpp"
#include "ui/text_layout.hpp"

namespace wavelark {

using namespace palette;

namespace {

// The browser is dimmed everywhere the opaque rounded panel drawn next leaves it visible: the
// pixels under the panel's straight parts would be painted over at once.
void dim_around_panel(const Canvas& canvas, int width, int height, const KeyboardLayout& keyboard) {
    constexpr uint32_t kDim = 0xDD080B10;
    const int px = keyboard.panel.x;
    const int py = keyboard.panel.y;
    const int pw = keyboard.panel.w;
    const int ph = keyboard.panel.h;
    const int r = keyboard.radius;
    // The bands do not overlap: above the panel, the two corner rows, beside the straight middle
    // part, and below, so each dimmed pixel is covered by one band only.
    fill_rect(canvas, 0, 0, width, py, kDim);
    for (const int band : {py, py + ph - r}) {  // corner rows: only the span between the corners is covered
        fill_rect(canvas, 0, band, px + r, r, kDim);
        fill_rect(canvas, px + pw - r, band, width - (px + pw - r), r, kDim);
    }
    fill_rect(canvas, 0, py + r, px, ph - 2 * r, kDim);
    fill_rect(canvas, px + pw, py + r, width - (px + pw), ph - 2 * r, kDim);
    fill_rect(canvas, 0, py + ph, width, height - (py + ph), kDim);
}

}  // namespace

void draw_search_keyboard(Graphics& graphics, const ScreenLayout& layout, const AppState& state) {
    Graphics& g = graphics;
    const Canvas& canvas = g.canvas;
    const KeyboardLayout& keyboard = layout.keyboard;
    const int pw = keyboard.panel.w;
    const int ph = keyboard.panel.h;
    const int px = keyboard.panel.x;
    const int py = keyboard.panel.y;
    dim_around_panel(canvas, layout.width, layout.height, keyboard);
    fill_rounded_rect(canvas, px, py, pw, ph, kKeyboardCornerRadius, kPanel);
    stroke_rounded_rect(canvas, px, py, pw, ph, kKeyboardCornerRadius, 2, kCyan);
    draw_text(g, "TÌM KIẾM BÀI HÁT / NGHỆ SĨ", px + 32, py + 40, kWhite, 20);

    fill_rounded_rect(canvas, px + 32, py + 58, pw - 64, 46, 12, kRaised);
    stroke_rounded_rect(canvas, px + 32, py + 58, pw - 64, 46, 12, 1, kTeal);
    // An empty query shows the grey placeholder; otherwise the query is followed by an underscore
    // as a cursor.
    if (state.query.empty()) draw_text(g, "Nhập tên bài hát hoặc ca sĩ...", px + 48, py + 88, kDimText, 18);
    else draw_text(g, state.query + "_", px + 48, py + 88, kWhite, 18);

    const int kw = keyboard.key_w;
    for (size_t r = 0; r < KEYBOARD_ROWS.size(); ++r) {
        const auto& row = KEYBOARD_ROWS[r];
        const int n = static_cast<int>(row.size());
        const int ky = py + 122 + 52 * static_cast<int>(r);
        // Centres the row: n keys with n - 1 gaps of 6. With pw = 800, kw = 60 and n = 10, the row
        // is 654 wide and starts at px + 73.
        const int left = px + (pw + 6 - (kw + 6) * n) / 2;
        for (size_t c = 0; c < row.size(); ++c) {
            const int kx = left + (kw + 6) * static_cast<int>(c);
            const bool selected = r == state.keyboard_row && c == state.keyboard_col;
            fill_rounded_rect(canvas, kx, ky, kw, 46, 10, selected ? kCyan : kRaised);
            // The selected key gets a white outline 2 pixels outside it, with the radius grown by
            // 2 to match.
            if (selected) stroke_rounded_rect(canvas, kx - 2, ky - 2, kw + 4, 50, 12, 2, kWhite);
            draw_text_centred(g, row[c], kx, kw, ky + 29, selected ? kBackground : kWhite, 15);
        }
    }
    draw_text_centred(g, "[A] Chọn  [B] Xoá  [X] Huỷ  [Tìm Kiếm] Bấm SEARCH", px, pw, py + 422, kGrey, 13);
}

}  // namespace wavelark
