/*
 * Draws the vinyl view of the now-playing screen: the turning record, the cover over it with its
 * shadow, the hardware panel, and the details column. The details column holds state chips, title,
 * visualizer, progress, transport buttons, key hints and an information box. The record, the cover
 * and the groups of the details column first test whether their area meets the canvas clip, and
 * are skipped when it does not. The record's motion comes from the frame count alone, and
 * record_turning_boxes repeats that geometry to bound the record's moving parts for a frame.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "audio/eq_profile.hpp"
#include "graphics/primitives.hpp"
#include "ui/widgets.hpp"
#include "ui/now_playing_view.hpp"
#include "ui/palette.hpp"
#include "ui/screens.hpp"
#include "ui/text_layout.hpp"

namespace wavelark {
namespace {

using namespace palette;

// Groove radii as fractions of the record's radius, all outside the label at 0.35. With a radius
// of 200, the rings run from 88 to 186 and the label ends at 70.
constexpr std::array<float, 9> kGrooves{0.44f, 0.51f, 0.57f, 0.63f, 0.69f, 0.75f, 0.81f, 0.87f, 0.93f};

struct HardwareRow {
    std::string_view label;
    std::string_view value;
};

constexpr std::array<HardwareRow, 6> kHardwareRows{{
    {"Phần Cứng:", "Allwinner A133 Quad-Core"},
    {"Âm Thanh DAC:", "Internal HiFi Codec Direct"},
    {"Tần Số Lấy Mẫu:", "44.1 kHz / 16-bit Lossless"},
    {"Bộ Đệm Âm Thanh:", "ALSA Ring Buffer 4096 frames"},
    {"Chế Độ Mạch:", "Low-Jitter Zero Underrun"},
    {"Ngõ Ra Đang Dùng:", kOutputLabel},
}};

// Truncates toward zero. draw_record and record_turning_boxes both go through it, so the boxes
// land on the same pixels that are drawn.
int trunc_int(float value) { return static_cast<int>(value); }

// Room around a group of chips, buttons and texts for glyphs that reach past their boxes.
constexpr int kTextReach = 16;

// Whether anything drawn within the box, or up to kTextReach around it, can show in the clip.
bool group_in_clip(const Canvas& canvas, int x, int y, int w, int h) {
    // The edges are widened to 64 bits so that adding the reach and the size cannot overflow int.
    return clip_meets(canvas, int64_t{x} - kTextReach, int64_t{y} - kTextReach, int64_t{x} + w + kTextReach,
                      int64_t{y} + h + kTextReach);
}

// 0.05 radians a frame, so one full turn takes about 126 frames.
float turning_angle(uint32_t frame) { return static_cast<float>(frame) * 0.05f; }

// The cosine and sine of an angle, worked out once for a whole streak.
struct Direction {
    explicit Direction(float theta) : cos(std::cos(theta)), sin(std::sin(theta)) {}
    float cos;
    float sin;
};

// The pixel `distance` from the record's centre (vx, vy) in that direction.
std::pair<int, int> point_at(int vx, int vy, float distance, Direction d) {
    return {vx + trunc_int(distance * d.cos), vy + trunc_int(distance * d.sin)};
}

// The label covers 35% of the record's radius and its dot sits at 65% of the label's. A record of
// radius 200 has a label of 70 and the dot 45.5 pixels from the centre.
int label_radius(const VinylLayout& vinyl) { return trunc_int(static_cast<float>(vinyl.record_r) * 0.35f); }
float label_dot_distance(int label) { return static_cast<float>(label) * 0.65f; }
constexpr int kLabelDotRadius = 4;

void draw_record(const NowPlayingView& view, uint32_t frame) {
    const Canvas& canvas = view.graphics.canvas;
    const VinylLayout& vinyl = view.layout.vinyl;
    const int vx = vinyl.record_x;
    const int vy = vinyl.record_y;
    const int radius = vinyl.record_r;
    // The record's square, with exclusive right and bottom ends, must meet the clip or nothing of
    // the record is drawn.
    if (!clip_meets(canvas, vx - radius, vy - radius, vx + radius + 1, vy + radius + 1)) return;

    fill_circle(canvas, vx, vy, radius, 0xFF101216);  // opaque: stored, not blended
    draw_ring(canvas, vx, vy, radius, 2, 0xFF2A2D35);
    for (const float g : kGrooves) draw_ring(canvas, vx, vy, trunc_int(static_cast<float>(radius) * g), 1, 0x1AFFFFFF);

    // When not animating, the record is drawn at angle 0, so the streaks lie horizontally and the
    // label dot sits right of the centre.
    const float angle = view.animating ? turning_angle(frame) : 0.0f;
    for (const float theta : {angle, angle + std::numbers::pi_v<float>}) {
        const Direction streak(theta);
        const Direction sheen(theta + 0.12f);
        for (int k = 8; k <= vinyl.streak_length; ++k) {
            const auto kf = static_cast<float>(k);
            const auto [sx, sy] = point_at(vx, vy, kf, streak);
            fill_rect(canvas, sx, sy, 1, 1, 0x1EFFFFFF);
            const auto [hx, hy] = point_at(vx, vy, kf, sheen);
            fill_rect(canvas, hx, hy, 1, 1, 0x1400E5FF);
        }
    }

    const int label = label_radius(vinyl);
    fill_circle(canvas, vx, vy, label, 0xFF003844);
    draw_ring(canvas, vx, vy, label, 2, kCyan);
    draw_ring(canvas, vx, vy, label - 4, 1, 0x5500E5FF);
    // The dot turns with the streaks, at the first streak's angle.
    const auto [dot_x, dot_y] = point_at(vx, vy, label_dot_distance(label), Direction(angle));
    fill_circle(canvas, dot_x, dot_y, kLabelDotRadius, kCyan);
    fill_circle(canvas, vx, vy, 7, kBackground);
    draw_ring(canvas, vx, vy, 7, 2, kLight);  // squared distances 25 to 49
}

void draw_cover(const NowPlayingView& view) {
    Graphics& g = view.graphics;
    const Canvas& canvas = g.canvas;
    const Box& cover = view.layout.vinyl.cover;
    const int r = view.layout.vinyl.cover_radius;
    // The shadow, offset 8 right and 10 down, is painted before the cover so that the cover hides
    // most of it.
    if (!group_in_clip(canvas, cover.x, cover.y, cover.w + 8, cover.h + 10)) return;  // with its shadow
    fill_rounded_rect(canvas, cover.x + 8, cover.y + 10, cover.w, cover.h, r, 0xAA000000);
    if (view.cover) {
        draw_cover(g, *view.cover, cover.x, cover.y, cover.w, cover.h, r);
        stroke_rounded_rect(canvas, cover.x, cover.y, cover.w, cover.h, r, 1, 0x33FFFFFF);
    } else {
        fill_rounded_rect(canvas, cover.x, cover.y, cover.w, cover.h, r, kRaised);
        stroke_rounded_rect(canvas, cover.x, cover.y, cover.w, cover.h, r, 1, kBorder);
        // Without a loaded cover, a placeholder box is drawn with a note sign centred a little
        // below its middle.
        draw_text_centred(g, "♪", cover.x, cover.w, cover.y + cover.h / 2 + 22, kCyan, 64);
    }
}

void draw_hardware_panel(const NowPlayingView& view) {
    Graphics& g = view.graphics;
    const Canvas& canvas = g.canvas;
    const VinylLayout& vinyl = view.layout.vinyl;
    const int cx0 = vinyl.hardware.x;
    const int ty = vinyl.hardware.y;
    fill_rounded_rect(canvas, cx0, ty, vinyl.hardware.w, vinyl.hardware.h, 12, 0xDD121722);
    stroke_rounded_rect(canvas, cx0, ty, vinyl.hardware.w, vinyl.hardware.h, 12, 1, kBorder);
    draw_text(g, "TRIMUI AUDIOPHILE ENGINE v2.4", cx0 + 16, ty + 24, kCyan, 12);
    fill_rect(canvas, cx0 + 16, ty + 32, vinyl.hardware_rule_w, 1, 0x22FFFFFF);
    const int step = vinyl.hardware_row_step;
    const int value_right = vinyl.hardware_value_right;
    for (size_t k = 0; k < kHardwareRows.size(); ++k) {
        // Rows start 56 below the panel's top and are hardware_row_step apart. Each label is
        // left-aligned and its value right-aligned at hardware_value_right.
        const int y = ty + 56 + static_cast<int>(k) * step;
        draw_text(g, kHardwareRows[k].label, cx0 + 16, y, kGrey, 11);
        draw_text_right(g, kHardwareRows[k].value, value_right, y, kWhite, 11);
    }
}

struct Chip {
    std::string_view text;
    uint32_t fill;
    uint32_t outline;
    uint32_t colour;
};

// The previous, play or pause, and next buttons in the row at `by`; b is the visualizer's bottom.
void draw_buttons(const NowPlayingView& view, int by, int b) {
    Graphics& g = view.graphics;
    const Canvas& canvas = g.canvas;
    const VinylLayout& vinyl = view.layout.vinyl;
    const int z = vinyl.details_x;
    const int cw = vinyl.details_w;
    const int da = vinyl.side_button_w;
    for (const auto& [x, label] : {std::pair{z, std::string_view("[L1] Bài Trước")},
                                   std::pair{z + cw - da, std::string_view("Bài Kế [R1]")}}) {
        fill_rounded_rect(canvas, x, by, da, 48, 14, kRaised);
        stroke_rounded_rect(canvas, x, by, da, 48, 14, 1, kBorder);
        draw_text_centred(g, label, x, da, b + 98, kWhite, 14);
    }
    // The play button fills the space between the side buttons with 14 pixels on each side. With
    // cw = 600 and da = 150, it starts at z + 164, is 272 wide and ends 14 short of the right
    // button at z + 450.
    const int play_x = z + da + 14;
    const int play_w = cw - 2 * da - 28;
    // Paused shows the resume label on a raised fill with a gold outline; playing shows the pause
    // label on cyan.
    if (view.player.is_paused) {
        fill_rounded_rect(canvas, play_x, by, play_w, 48, 14, kRaised);
        stroke_rounded_rect(canvas, play_x, by, play_w, 48, 14, 2, kGold);
        draw_text_centred(g, "[A] TIẾP TỤC", play_x, play_w, b + 99, kWhite, 16);
    } else {
        fill_rounded_rect(canvas, play_x, by, play_w, 48, 14, kCyan);
        stroke_rounded_rect(canvas, play_x, by, play_w, 48, 14, 2, 0x88FFFFFF);
        draw_text_centred(g, "[A] TẠM DỪNG", play_x, play_w, b + 99, kBackground, 16);
    }
}

void draw_details(const NowPlayingView& view, const AppState& state) {
    Graphics& g = view.graphics;
    const Canvas& canvas = g.canvas;
    const PlayerView& player = view.player;
    const VinylLayout& vinyl = view.layout.vinyl;
    const int top = vinyl.cover.y;
    const int z = vinyl.details_x;
    const int cw = vinyl.details_w;
    const std::string_view eq = eq_short_label(player.eq_profile);

    // Not playing reads as loading, whatever the paused flag says.
    const std::string_view state_text =
        !player.is_playing ? "ĐANG TẢI..." : (player.is_paused ? "TẠM DỪNG" : "ĐANG PHÁT");
    const std::array<Chip, 3> chips{{
        {state_text, 0x2A00E5FF, view.animating ? 0x6600E5FFu : 0x66FFD700u, view.animating ? kCyan : kGold},
        {"HI-RES LOSSLESS", 0x2200E5FF, 0x6600E5FF, kCyan},
        {eq, 0x22FFD700, 0x66FFD700, kGold},
    }};
    int chip_x = z;
    for (const Chip& chip : chips) {
        // The test covers the whole chip row, not the one chip, so it gives the same answer each
        // time: the chips are drawn all or none.
        if (!group_in_clip(canvas, z, top, cw, 22)) break;
        // Each chip is its text plus 8 pixels on either side, and the next one follows 4 pixels
        // on.
        const int w = measure_text(g, chip.text, 11) + 16;
        fill_rounded_rect(canvas, chip_x, top, w, 22, 11, chip.fill);
        stroke_rounded_rect(canvas, chip_x, top, w, 22, 11, 1, chip.outline);
        draw_text(g, chip.text, chip_x + 8, top + 15, chip.colour, 11);
        chip_x += w + 4;
    }

    const Track& track = view.track;
    draw_text_ellipsized(g, track.title, z, top + 52, cw, kWhite, vinyl.title_px);
    draw_text_ellipsized(g, track.artist + " • " + track.album, z, top + 80, cw, kCyan, 16);

    const Box& visualizer = vinyl.visualizer;
    draw_visualizer(canvas, visualizer.x, visualizer.y, visualizer.w, visualizer.h, 20, state.frame_count, view.animating);
    const int b = visualizer.y + visualizer.h;
    const Box& progress = vinyl.progress;
    draw_progress_bar(canvas, progress.x, progress.y, progress.w, progress.h, view.fraction);
    draw_text(g, minutes_seconds(player.position_secs), z, vinyl.times_baseline, kCyan, 14);
    draw_text_right(g, minutes_seconds(view.length), z + cw, vinyl.times_baseline, kLight, 14);

    // The buttons' row starts 68 below the visualizer's bottom, the key hints 128 below and the
    // information box 176 below.
    const int by = b + 68;
    if (group_in_clip(canvas, z, by, cw, 48)) draw_buttons(view, by, b);

    // Five hint chips with gaps of 8 fit inside the column. With cw = 600, each is 113 wide and
    // the row is 597.
    const int kw = (cw - 32) / 5;
    const std::string eq_key = "[SEL] " + std::string(eq);
    const std::array<std::pair<std::string_view, uint32_t>, 5> keys{{
        {"[Y] Lời Karaoke", kCyan},
        {"[B] Danh Sách", kWhite},
        {eq_key, kGold},
        {"[X] Chạy Nền", kTeal},
        {"[MENU] Thoát", kGrey},
    }};
    // On a narrow screen a long label is drawn smaller so that it stays inside its chip.
    constexpr int kKeyPadding = 4;
    for (size_t i = 0; i < keys.size() && group_in_clip(canvas, z, b + 128, cw, 36); ++i) {
        const int x = z + static_cast<int>(i) * (kw + 8);
        fill_rounded_rect(canvas, x, b + 128, kw, 36, 10, kPanel);
        stroke_rounded_rect(canvas, x, b + 128, kw, 36, 10, 1, kBorder);
        // Starts at 12 pixels and shrinks, never below 8, until the label fits the chip less its
        // padding.
        const float size = size_to_fit(g, keys[i].first, 12, kw - 2 * kKeyPadding, 8);
        draw_text_centred(g, keys[i].first, x, kw, b + 151, keys[i].second, size);
    }

    const int box_h = vinyl.info_h;
    if (!group_in_clip(canvas, z, b + 176, view.layout.width - z, box_h)) return;  // its lines may run on
    fill_rounded_rect(canvas, z, b + 176, cw, box_h, 10, 0xAA0F141E);
    stroke_rounded_rect(canvas, z, b + 176, cw, box_h, 10, 1, kBorder);
    draw_text(g, "● AUDIOPHILE BIT-PERFECT STREAMING", z + 16, b + 200, kGold, 11);
    draw_text(g, "Tín hiệu ALSA trực tiếp không nén • Triệt tiêu méo tiếng • Buffer mượt mà không vấp đĩa", z + 16,
              b + 222, kGrey, 11);
    if (vinyl.eq_line) {
        draw_text(g,
                  "Âm sắc: " + std::string(eq_display_name(player.eq_profile)) +
                      " • Phím [▲/▼] hoặc [SELECT] đổi EQ • Phần cứng ALSA Master",
                  z + 16, b + 244, kTeal, 10);
    }
}

}  // namespace

// For each streak, the box takes the start and end points of the streak and its sheen; the first
// box also takes the label dot with its radius. The boxes' right and bottom ends are exclusive,
// which is why 2 is added there.
std::array<CanvasRect, 2> record_turning_boxes(const VinylLayout& vinyl, uint32_t frame) {
    const int vx = vinyl.record_x;
    const int vy = vinyl.record_y;
    const float angle = turning_angle(frame);
    std::array<CanvasRect, 2> boxes;
    // Along a streak each coordinate moves one way only as k grows: its ends bound it.
    for (size_t side = 0; side < 2; ++side) {
        // The same two angles as draw_record, taken from turning_angle alone.
        const float theta = side == 0 ? angle : angle + std::numbers::pi_v<float>;
        int x0 = vx, y0 = vy, x1 = vx, y1 = vy;
        for (const float t : {theta, theta + 0.12f}) {
            for (const int k : {8, vinyl.streak_length}) {
                const auto [x, y] = point_at(vx, vy, static_cast<float>(k), Direction(t));
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
        if (side == 0) {
            const auto [x, y] = point_at(vx, vy, label_dot_distance(label_radius(vinyl)), Direction(angle));
            x0 = std::min(x0, x - kLabelDotRadius), y0 = std::min(y0, y - kLabelDotRadius);
            x1 = std::max(x1, x + kLabelDotRadius), y1 = std::max(y1, y + kLabelDotRadius);
        }
        boxes[side] = {x0 - 1, y0 - 1, x1 + 2, y1 + 2};  // a pixel of room for rounding
    }
    return boxes;
}

// The order is the stacking order: the cover is drawn over the record, and the details last.
void draw_vinyl_view(const NowPlayingView& view, const AppState& state) {
    draw_record(view, state.frame_count);
    draw_cover(view);
    draw_hardware_panel(view);
    draw_details(view, state);
}

}  // namespace wavelark
