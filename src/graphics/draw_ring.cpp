#include <algorithm>

#include "graphics/blend.hpp"
#include "graphics/circle_math.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {

void draw_ring(const Canvas& fb, int cx, int cy, int r, int t, uint32_t c) {
    if (r < 1 || (c >> 24) == 0) return;
    if (!clip_meets(fb, int64_t{cx} - r, int64_t{cy} - r, int64_t{cx} + r + 1, int64_t{cy} + r + 1)) return;
    const int inner = std::max(0, r - t);
    const int64_t outer2 = int64_t{r} * r;
    const int64_t inner2 = int64_t{inner} * inner;
    // Only the rows inside the clip whose spans can reach the clip's columns: a row's pixels lie
    // between |dx| = gap, the root of inner² - dy² rounded up, and half, at most the root of r² - dy².
    const auto [first, last] = clip_rows(fb, int64_t{cy} - r, int64_t{cy} + r);
    const auto [near, far] = column_reach(cx, fb.clip.x0, fb.clip.x1);
    if (near > r) return;
    const int64_t hi = isqrt_floor(outer2 - near * near);
    const int64_t lo = inner2 > far * far ? isqrt_floor(inner2 - far * far) : 0;
    for_round_rows(cy, first, last, lo, hi, [&](int dy) {
        const int64_t dy2 = int64_t{dy} * dy;
        int half = circle_half_width(r, dy);
        while (half > 0 && int64_t{half} * half + dy2 > outer2) --half;
        if (dy2 > outer2) return;
        // The smallest |dx| with dx² + dy² >= inner².
        const int64_t need = inner2 - dy2;
        int gap = 0;
        if (need > 0) {
            gap = static_cast<int>(isqrt_floor(need));
            if (int64_t{gap} * gap < need) ++gap;
        }
        if (gap == 0) {
            blend_hspan(fb, cx - half, cx + half, cy + dy, c);
        } else if (gap <= half) {
            blend_hspan(fb, cx - half, cx - gap, cy + dy, c);
            blend_hspan(fb, cx + gap, cx + half, cy + dy, c);
        }
    });
}

}  // namespace wavelark
