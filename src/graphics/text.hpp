#pragma once
// Text in the embedded font: one glyph after the other by its truncated advance, no kerning, no
// shaping. The colour's alpha byte is ignored; glyph coverage is the alpha of each pixel.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "graphics/graphics.hpp"

namespace wavelark {

int measure_text(Graphics& graphics, std::string_view text, float px);
// The rows from the baseline (negative is up) that any glyph at size px may reach: the first and the last.
std::pair<int, int> text_row_reach(Graphics& graphics, float px);
// False when no glyph at that size on baseline y can touch a row of the clip: such a text draws nothing.
bool text_rows_reach_clip(Graphics& graphics, int y, float px);
// The same, but once the width passes `limit` the measuring stops and that first partial width
// beyond it is returned: a width up to `limit` is exact, anything larger means "wider than limit".
int measure_text_up_to(Graphics& graphics, std::string_view text, float px, int limit);
// The same for a text that `owner` holds unchanged from frame to frame: a width up to `limit` is
// exact and anything larger means "wider than limit", but the measuring goes on from where the
// last call for that text and size stopped, so each byte is measured once.
int measure_kept_text_up_to(Graphics& graphics, const std::shared_ptr<const void>& owner, std::string_view text,
                            float px, int limit);
void draw_text(Graphics& graphics, std::string_view text, int x, int y, uint32_t colour, float px);
// Draws the text whole when it fits max_width, else the longest prefix that fits with "..." after it.
void draw_text_ellipsized(Graphics& graphics, std::string_view text, int x, int y, int max_width, uint32_t colour,
                          float px);
// draw_text in two colours: canvas columns up to and including split_x take `left`, the rest `right`.
void draw_text_split(Graphics& graphics, std::string_view text, int x, int y, int split_x, uint32_t left,
                     uint32_t right, float px);

}  // namespace wavelark
