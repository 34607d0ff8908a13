#pragma once
// Integer and single-precision square roots shared by the round shapes.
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

}  // namespace wavelark
