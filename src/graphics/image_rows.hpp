#pragma once
// What draw_image and the kept images share: which destination rows and columns land on the
// canvas, which source pixel each one takes, and the columns a rounded corner leaves in a row.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"

namespace wavelark {

static_assert(std::endian::native == std::endian::little, "source pixels are read as little-endian words");

// Destination rows i_first..i_last and columns j_first..j_last of a w x h image at (x, y) on the
// canvas within its clip; empty when last < first.
struct VisibleRect {
    int i_first;
    int i_last;
    int j_first;
    int j_last;
    bool empty() const { return j_last < j_first || i_last < i_first; }
};

inline VisibleRect visible_rect(const Canvas& canvas, int x, int y, int w, int h) {
    const CanvasRect& clip = canvas.clip;
    return {static_cast<int>(std::max<int64_t>(0, int64_t{clip.y0} - y)),
            static_cast<int>(std::min<int64_t>(h, int64_t{clip.y1} - y)) - 1,
            static_cast<int>(std::max<int64_t>(0, int64_t{clip.x0} - x)),
            static_cast<int>(std::min<int64_t>(w, int64_t{clip.x1} - x)) - 1};
}

// The source row or column of destination index k: the truncated single-precision product.
inline int source_index(int source_size, float scale, int k) {
    return std::min(source_size - 1, static_cast<int>(scale * static_cast<float>(k)));
}

// In a top or bottom row only the columns within the corner circle of radius r remain.
inline void round_row(int i, int w, int h, int r, int& lo, int& hi) {
    int dy = 0;
    if (i < r) dy = r - i;
    else if (i >= h - r) dy = i - (h - r - 1);
    if (dy <= 0) return;
    const auto m = static_cast<int>(isqrt_floor(int64_t{r} * r - int64_t{dy} * dy));
    lo = std::max(lo, r - m);
    hi = std::min(hi, std::max(r - 1, w - r - 1 + m));
}

// A source pixel R, G, B, A read as one little-endian word is 0xAABBGGRR; this gives 0xAARRGGBB.
inline uint32_t to_argb(uint32_t word) { return std::rotr(__builtin_bswap32(word), 8); }

inline uint32_t load_word(const uint8_t* src) {
    uint32_t word;
    std::memcpy(&word, src, sizeof word);
    return word;
}

// The pixel rule for an image pixel 0xAARRGGBB: its own alpha decides.
inline void put_argb(uint32_t& dst, uint32_t argb) {
    if (argb >= 0xFF000000u) {
        dst = argb;
        return;
    }
    const uint32_t a = argb >> 24;
    if (a != 0) dst = blend_color(dst, argb, a);
}

}  // namespace wavelark
