#pragma once
// Integer and single-precision square roots shared by the round shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wavelark {

// The largest m >= 0 with m * m <= n (n >= 0).
inline int64_t isqrt_floor(int64_t n) {
    if (n <= 0) return 0;
    auto m = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (m * m > n) --m;
    while ((m + 1) * (m + 1) <= n) ++m;
    return m;
}

// The half width of a disc's row: the truncated single-precision square root of r² - dy².
inline int circle_half_width(int r, int dy) {
    const int64_t q = int64_t{r} * r - int64_t{dy} * dy;
    return static_cast<int>(std::sqrt(static_cast<float>(q)));
}

// The least and the greatest |x - cx| over the columns x0..x1 - 1 (x0 < x1).
struct ColumnReach {
    int64_t near;
    int64_t far;
};

inline ColumnReach column_reach(int cx, int x0, int x1) {
    const int64_t left = int64_t{x0} - cx;
    const int64_t right = int64_t{x1} - 1 - cx;
    const int64_t near = left > 0 ? left : (right < 0 ? -right : 0);
    return {near, std::max(left < 0 ? -left : left, right < 0 ? -right : right)};
}

// Calls row(dy) for the rows dy of a round shape centred at row cy that lie in rows first..last of
// the canvas and have lo <= |dy| <= hi, top to bottom.
template <typename Row>
void for_round_rows(int cy, int64_t first, int64_t last, int64_t lo, int64_t hi, Row row) {
    const int64_t top = first - cy;
    const int64_t bottom = last - cy;
    for (int64_t dy = std::max(top, -hi); dy <= std::min(bottom, -lo); ++dy) row(static_cast<int>(dy));
    for (int64_t dy = std::max(top, lo == 0 ? int64_t{1} : lo); dy <= std::min(bottom, hi); ++dy) row(static_cast<int>(dy));
}

}  // namespace wavelark
