/*
 * Draws the browser screen: background, header with tabs and output volume, then either the update
 * page or a page of track cards with page dots and a now-playing footer. draw_browser_screen is
 * the one entry point and hands each helper its own part of ScreenLayout together with the state,
 * the player view and the covers. Cards take the page and the selection from AppState and look up
 * covers by the track's cover URL, with a placeholder note when none is loaded. Within this file
 * the frame counter reaches only the equaliser icons.
 */
#include <algorithm>
#include <array>
#include <string>

#include "graphics/primitives.hpp"
#include "ui/widgets.hpp"
#include "ui/palette.hpp"
#include "ui/screen_layout.hpp"
#include "ui/screens.hpp"
#include "ui/text_layout.hpp"

namespace wavelark {
namespace {

using namespace palette;

// Kept in BrowserTab order: the header highlights the title whose index equals the shown tab's
// value, so reordering either one moves the highlight to the wrong title.
constexpr std::array<std::string_view, kBrowserTabCount> kTabTitles{"Top 50 VN", "Global 50", "Tìm Kiếm", "Cập Nhật"};

void draw_header(Graphics& g, const HeaderLayout& layout, int width, BrowserTab shown_tab, uint32_t volume) {
    const Canvas& canvas = g.canvas;
    fill_rect(canvas, 0, 0, width, 64, kHeader);
    fill_rect(canvas, 0, 63, width, 1, kBorder);

    constexpr int kLogoX = 24;
    constexpr int kLogoSize = 20;
    constexpr int kNameX = 52;
    // Works out to 52 - (24 + 20) = 8 pixels, the same gap then used between the name and the
    // label.
    constexpr int kGap = kNameX - (kLogoX + kLogoSize);  // between the header's brand elements
    constexpr std::string_view kName = "WAVELARK";
    fill_rounded_rect(canvas, kLogoX, 22, kLogoSize, kLogoSize, kLogoSize / 2, kCyan);
    draw_text(g, "T", 29, 36, kBackground, 14);
    draw_text(g, kName, kNameX, 39, kWhite, 22);
    // The label follows the name as measured, so the two never run together.
    if (layout.native_label) draw_text(g, "HI-RES NATIVE", kNameX + measure_text(g, kName, 22) + kGap, 38, kCyan, 12);

    // Tabs start at the layout's first_tab_x, with the [L1] hint placed 36 pixels before the first
    // one.
    int x = layout.first_tab_x;
    draw_text(g, "[L1]", x - 36, 38, kGrey, 13);
    // These remember the final tab, so the [R1] hint lands after it whatever width the titles
    // measure.
    int last_x = x;
    int last_w = 0;
    for (size_t i = 0; i < kTabTitles.size(); ++i) {
        const bool shown = static_cast<size_t>(shown_tab) == i;
        const int tw = measure_text(g, kTabTitles[i], 15);
        // Each pill is the title's width plus 11 pixels of padding on each side, and the next tab
        // starts 32 past the title, a 10-pixel gap between pills; a 70-pixel title gives a 92-wide
        // pill and the next tab at x + 102.
        fill_rounded_rect(canvas, x, 18, tw + 22, 28, 14, shown ? kCyan : kPanel);
        draw_text(g, kTabTitles[i], x + 11, 37, shown ? kBackground : kGrey, 15);
        last_x = x;
        last_w = tw;
        x += tw + 32;
    }
    draw_text(g, "[R1]", last_x + last_w + 36, 38, kGrey, 13);

    // Right-aligned to end 48 pixels from the edge, which leaves 10 pixels before the teal dot at
    // width - 38.
    const std::string output = std::string(kOutputLabel) + " | VOL " + std::to_string(volume) + "%";
    draw_text(g, output, width - measure_text(g, output, 14) - 48, 38, kGrey, 14);
    fill_rounded_rect(canvas, width - 38, 26, 22, 12, 6, kTeal);
}

// Ranks 1 and 2 get their own label and colour, and any other rank shows "#3" in the fixed colour;
// draw_card calls it only for ranks below 4.
void draw_rank_badge(Graphics& g, size_t rank, int cx, int y) {
    std::string_view label = "#3";
    uint32_t colour = 0xFFCD7F32;
    if (rank == 1) label = "#1 TOP", colour = kGold;
    else if (rank == 2) label = "#2", colour = kLight;
    fill_rounded_rect(g.canvas, cx + kCardGap, y + 20, 54, 22, 8, colour);
    draw_text(g, label, cx + 14, y + 36, 0xFF000000, 12);
}

// Draws one card: a selected card gets a raised fill and three nested outlines, the others a panel
// with a one-pixel border; then come the cover, the badge, the playing marker and the texts.
void draw_card(Graphics& g, const BrowserLayout& layout, const Track& track, bool selected, const Box& card,
               const AppState& state, const PlayerView& player, const CoverImages& covers) {
    const Canvas& canvas = g.canvas;
    const int x = card.x;
    const int y = card.y;
    const int cw = card.w;
    const int ch = card.h;
    if (selected) {
        fill_rounded_rect(canvas, x, y, cw, ch, 16, kRaised);
        // The two outer strokes, 4 and 2 pixels outside the card, use cyan with lower alpha, so
        // the glow fades outward.
        stroke_rounded_rect(canvas, x - 4, y - 4, cw + 8, ch + 8, 20, 2, 0x2500E5FF);
        stroke_rounded_rect(canvas, x - 2, y - 2, cw + 4, ch + 4, 18, 2, 0x6600E5FF);
        stroke_rounded_rect(canvas, x, y, cw, ch, 16, 2, kCyan);
    } else {
        fill_rounded_rect(canvas, x, y, cw, ch, 16, kPanel);
        stroke_rounded_rect(canvas, x, y, cw, ch, 16, 1, kBorder);
    }

    const int c = layout.cover;
    const int cx = x + layout.cover_inset;
    const int cy = y + 12;
    // Without a loaded cover, a dark rounded square of the same size with a centred note stands
    // in.
    if (const CoverImage* cover = find_cover(covers, track.cover_url)) {
        draw_cover(g, *cover, cx, cy, c, c, 12);
    } else {
        fill_rounded_rect(canvas, cx, cy, c, c, 12, 0xFF182230);
        draw_text(g, "♪", cx + c / 2 - 12, cy + c / 2 + 12, kTeal, 36);
    }

    // Only tracks ranked below 4 get a badge; search results carry no rank and never do.
    if (track.rank && *track.rank < 4) draw_rank_badge(g, *track.rank, cx, y);

    // The marker appears only on the card whose id equals the current track's, and only while
    // playing: moving equaliser bars when running, a pause sign when paused.
    if (player.current_track && player.current_track->id == track.id && player.is_playing) {
        const Box marker = card_marker(layout, card);
        fill_rounded_rect(canvas, marker.x, marker.y, marker.w, marker.h, 11, 0xDD05101A);
        stroke_rounded_rect(canvas, marker.x, marker.y, marker.w, marker.h, 11, 1, kCyan);
        const Box icon = card_eq_icon(layout, card);
        if (!player.is_paused) draw_eq_icon(canvas, icon.x, icon.y, icon.h, state.frame_count);
        else draw_text(g, "⏸", marker.x + 11, marker.y + 17, kCyan, 13);
    }

    // The text begins below the cover, at 12 pixels of top inset plus the cover size, e.g. y + 212
    // with the small layout's 200-pixel cover.
    const int text_y = y + 12 + c;
    draw_text_ellipsized(g, track.title, x + 16, text_y + 24, cw - 32, selected ? kWhite : 0xFFE0E0E0, 16);
    // The artist ends where the quality chip begins, the gap between them as between the cover's
    // edge and its badges.
    const int qw = measure_text(g, track.quality, 11);
    // The chip is the quality text plus 12 pixels of padding, its right edge 16 inside the card; a
    // 30-pixel quality text in a 300-wide card at x puts the chip at x + 242.
    const int chip_x = x + cw - 16 - qw - 12;
    // The artist's width runs from x + 16 to kCardGap before the chip, so a long name is
    // ellipsized instead of running under the chip.
    draw_text_ellipsized(g, track.artist, x + 16, text_y + 44, chip_x - kCardGap - (x + 16), kGrey, 13);
    fill_rounded_rect(canvas, chip_x, text_y + 32, qw + 12, 18, 6, 0x3300E5FF);
    draw_text(g, track.quality, chip_x + 6, text_y + 45, kCyan, 11);
}

// Dot slots are 16 pixels apart and centred by their total width 16 * pages, e.g. 4 pages on a
// 1024 screen start at 480; the current page's dot is a 14-wide pill starting 3 pixels left of its
// slot.
void draw_page_indicator(Graphics& g, const BrowserLayout& layout, int width, size_t pages, size_t page) {
    const int n = static_cast<int>(pages);
    const int x0 = (width - 16 * n) / 2;
    const int y = layout.page_dots_y;
    for (int p = 0; p < n; ++p) {
        const int xp = x0 + 16 * p;
        if (static_cast<size_t>(p) == page) fill_rounded_rect(g.canvas, xp - 3, y, 14, 6, 3, kCyan);
        else fill_rounded_rect(g.canvas, xp, y, 6, 6, 3, 0xFF2A3B4D);
    }
    // The page shows 1-based, placed 14 pixels after the last dot slot.
    const std::string label = "Trang " + std::to_string(page + 1) + "/" + std::to_string(pages);
    draw_text(g, label, x0 + 16 * n + 14, y + 6, kGrey, 12);
}

// An empty list shows only the status text, centred; otherwise the cards of state.page are placed
// by their index within the page.
void draw_cards(Graphics& g, const BrowserLayout& layout, int width, int height, const AppState& state,
                const PlayerView& player, const CoverImages& covers) {
    if (state.list.empty()) {
        draw_text_centred(g, state.status, 0, width, height / 2, kGrey, 20);
        return;
    }
    const auto per_page = static_cast<size_t>(layout.per_page);
    // With 6 per page, page 2 and 14 tracks: first is 12 and end is min(18, 14) = 14, so two cards
    // fill slots 0 and 1.
    const size_t first = state.page * per_page;
    const size_t end = std::min(first + per_page, state.list.size());
    for (size_t index = first; index < end; ++index) {
        const Box card = card_box(layout, static_cast<int>(index - first));
        draw_card(g, layout, state.list[index], index == state.selected, card, state, player, covers);
    }
    // Rounded up so a partly filled last page counts: 14 tracks at 6 per page make 3 pages; dots
    // show only with more than one.
    const size_t pages = (state.list.size() + per_page - 1) / per_page;
    if (pages > 1) draw_page_indicator(g, layout, width, pages, state.page);
}

// Fills from layout.top to the bottom; without a current track it shows a ready hint, otherwise
// the track's cover, play state, texts, time and progress bar, with the button hints right-aligned
// in both cases.
void draw_footer(Graphics& g, const FooterLayout& layout, int width, int height, const AppState& state,
                 const PlayerView& player, const CoverImages& covers) {
    const Canvas& canvas = g.canvas;
    const int top = layout.top;
    fill_rect(canvas, 0, top, width, height - top, 0xFA0B0E14);
    fill_rect(canvas, 0, top, width, 1, kBorder);

    if (!player.current_track) {
        draw_text(g, "WAVELARK Sẵn Sàng • Chọn bài hát và bấm [A] để phát", 24, height - 28, kGrey, 15);
    } else {
        const Track& track = *player.current_track;
        if (const CoverImage* cover = find_cover(covers, track.cover_url)) {
            draw_cover(g, *cover, 24, height - 58, 48, 48, 8);
        } else {
            fill_rounded_rect(canvas, 24, height - 58, 48, 48, 8, kRaised);
            draw_text(g, "♪", 40, height - 28, kCyan, 18);
        }
        const Box& icon = layout.eq_icon;
        if (player.is_playing && !player.is_paused) draw_eq_icon(canvas, icon.x, icon.y, icon.h, state.frame_count);
        else draw_text(g, "⏸", icon.x, height - 28, kGrey, 16);

        const int mw = layout.text_w;
        draw_text_ellipsized(g, track.title, 118, height - 40, mw, kWhite, 16);
        draw_text_ellipsized(g, track.artist + " • " + track.quality, 118, height - 20, mw, kCyan, 13);

        const uint32_t position = player.position_secs;
        // A track without a duration counts as kAssumedTrackLengthSecs for both the time text and
        // the bar.
        const uint32_t length = track.duration_secs.value_or(kAssumedTrackLengthSecs);
        draw_text(g, minutes_seconds(position) + " / " + minutes_seconds(length), layout.time_x, height - 30, kGrey, 14);
        const Box& bar = layout.bar;
        // A zero length gives an empty bar instead of a division by zero, and past the end the
        // fraction stops at 1; 60 of 240 seconds fills a quarter.
        const float fraction =
            length == 0 ? 0.0f : std::min(static_cast<float>(position) / static_cast<float>(length), 1.0f);
        fill_rounded_rect(canvas, bar.x, bar.y, bar.w, bar.h, bar.h / 2, kDimText);
        // The filled part is at least bar.h wide so its rounded ends show even at position 0.
        fill_rounded_rect(canvas, bar.x, bar.y, std::max(bar.h, static_cast<int>(fraction * static_cast<float>(bar.w))),
                          bar.h, bar.h / 2, kCyan);
    }

    // The [X] search hint is listed only when the layout asks for it.
    const std::string_view hints = layout.search_hint ? "[A] Phát  [B] Dừng  [X] Tìm  [SEL] Đầu ra  [Y] Player  [MENU] Thoát"
                                                : "[A] Phát  [B] Dừng  [SEL] Đầu ra  [Y] Player  [MENU] Thoát";
    draw_text(g, hints, width - measure_text(g, hints, 13) - 24, height - 28, kGrey, 13);
}

}  // namespace

// On the update tab the update page replaces both the cards and the footer; only the header is
// drawn besides it.
void draw_browser_screen(Graphics& graphics, const ScreenLayout& layout, const AppState& state,
                         const PlayerView& player, std::string_view update_server, const CoverImages& covers) {
    const int width = layout.width;
    const int height = layout.height;
    fill_rect(graphics.canvas, 0, 0, width, height, kBackground);
    draw_header(graphics, layout.header, width, state.tab, player.volume_percent);
    if (state.tab == BrowserTab::Update) {
        draw_update_page(graphics, layout.update, state, update_server);
        return;
    }
    draw_cards(graphics, layout.browser, width, height, state, player, covers);
    draw_footer(graphics, layout.footer, width, height, state, player, covers);
}

}  // namespace wavelark
