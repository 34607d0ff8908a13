#pragma once
// Small text helpers the screens share: centring, right alignment and the time texts.
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/text.hpp"

namespace wavelark {

// The pen x that centres the text in a box (truncating division).
inline int centred_x(Graphics& g, std::string_view text, int box_x, int box_w, float px) {
    return box_x + (box_w - measure_text(g, text, px)) / 2;
}

inline void draw_text_centred(Graphics& g, std::string_view text, int box_x, int box_w, int y, uint32_t colour,
                              float px) {
    if (!text_rows_reach_clip(g, y, px)) return;  // nothing to measure for
    draw_text(g, text, centred_x(g, text, box_x, box_w, px), y, colour, px);
}

// The size at which the text fits `room` pixels: `px` when it fits there, else a smaller size
// (never below `smallest`) at which it measures no wider than `room`.
float size_to_fit(Graphics& g, std::string_view text, float px, int room, float smallest);

// Text whose right edge is at `right`.
inline void draw_text_right(Graphics& g, std::string_view text, int right, int y, uint32_t colour, float px) {
    if (!text_rows_reach_clip(g, y, px)) return;
    draw_text(g, text, right - measure_text(g, text, px), y, colour, px);
}

// "{m}:{s}" with both numbers written with at least two digits.
std::string minutes_seconds(uint32_t total_secs);

// The name of the player's output mode; the player always plays through the speaker.
inline constexpr std::string_view kOutputLabel = "Loa Ngoài";

}  // namespace wavelark
