#pragma once
// The one pixel rule of every primitive and of text: per channel (src * a + dst * (255 - a)) / 255,
// truncated, and every written pixel ends opaque.
#include <cstddef>
#include <cstdint>

#include "graphics/canvas.hpp"

namespace wavelark {

inline constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

// Exact truncating division by 255 for every x up to 255 * 255.
constexpr uint32_t div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// The colour's R, G and B over `dst` with alpha `a` (0..255); the result is opaque. Red and blue
// are worked out side by side in one word: each 16-bit lane stays below 65536.
constexpr uint32_t blend_color(uint32_t dst, uint32_t color, uint32_t a) {
    const uint32_t inv = 255 - a;
    uint32_t rb = (dst & 0x00FF00FFu) * inv + (color & 0x00FF00FFu) * a;
    uint32_t g = ((dst >> 8) & 0xFFu) * inv + ((color >> 8) & 0xFFu) * a;
    rb = ((rb + 0x00010001u + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    g = div255(g);
    return kOpaqueAlpha | rb | (g << 8);
}

// Blends one pixel; pixels outside the clip are ignored. a = 0 leaves it, a = 255 stores the colour.
void blend_pixel(const Canvas& canvas, int x, int y, uint32_t color, uint32_t a);

// Stores `value` into `n` consecutive pixels.
void fill_run(uint32_t* dst, size_t n, uint32_t value);

// Puts `n` consecutive pixels starting at `dst` by the pixel rule (no clipping here).
void blend_run(uint32_t* dst, size_t n, uint32_t color, uint32_t a);

// The portable lane-by-lane blend that blend_run uses where no hand-written vector code exists
// (1 <= a <= 254); exposed so that tests check it on every machine.
void blend_run_portable(uint32_t* dst, size_t n, uint32_t color, uint32_t a);

// `n` pixels each blended with its own alpha, the coverage byte: 0 leaves the pixel, 255 stores the colour.
void blend_coverage_run(uint32_t* dst, const uint8_t* coverage, size_t n, uint32_t color);
void blend_coverage_run_portable(uint32_t* dst, const uint8_t* coverage, size_t n, uint32_t color);

// Columns x0..x1 (both inclusive) of row y, clipped, by the pixel rule with the colour's alpha.
void blend_hspan(const Canvas& canvas, int x0, int x1, int y, uint32_t color);

// Calls span(a, b) for the parts of columns x0..x1 (inclusive) of row y outside the canvas's
// covered rectangle: none, one or two.
template <typename Span>
void for_uncovered(const Canvas& canvas, int y, int x0, int x1, Span span) {
    const CanvasRect& covered = canvas.covered;
    if (!covered.contains_row(y) || x1 < covered.x0 || x0 >= covered.x1) {
        span(x0, x1);
        return;
    }
    if (x0 < covered.x0) span(x0, covered.x0 - 1);
    if (x1 >= covered.x1) span(covered.x1, x1);
}

}  // namespace wavelark
