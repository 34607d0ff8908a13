/*
 * Draws an RGBA image scaled to w x h at (x, y) by nearest-neighbour sampling, clipped to the
 * canvas clip, with its first and last rows trimmed to corners of radius r. The image_rows helpers
 * supply the visible index range, the source index for each destination row or column, and the
 * corner trim. When w fits the column table, source byte offsets are computed once per call, and
 * each row copies runs of fully opaque pixels in blocks before blending the rest one by one. Wider
 * images take the plain per-pixel path.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/blend.hpp"
#include "graphics/image_rows.hpp"
#include "graphics/primitives.hpp"

namespace wavelark {
namespace {

constexpr int kColumnTable = 1024;  // source columns precomputed for destinations up to this wide

// Reads the four source bytes, reorders them to 0xAARRGGBB and applies the image alpha rule.
inline void put_source_pixel(uint32_t& dst, const uint8_t* src) { put_argb(dst, to_argb(load_word(src))); }

}  // namespace

void draw_image(const Canvas& canvas, const ImageView& image, int x, int y, int w, int h, int r) {
    if (image.width <= 0 || image.height <= 0 || image.rgba == nullptr || w <= 0 || h <= 0) return;
    // Source pixels per destination pixel: a 300-wide image drawn 150 wide gives sx = 2.0, so
    // destination column 10 samples source column 20.
    const float sx = static_cast<float>(image.width) / static_cast<float>(w);
    const float sy = static_cast<float>(image.height) / static_cast<float>(h);
    const auto source_column = [&](int j) { return source_index(image.width, sx, j); };

    const VisibleRect visible = visible_rect(canvas, x, y, w, h);
    if (visible.empty()) return;
    const int j_first = visible.j_first;
    const int j_last = visible.j_last;

    std::array<int, kColumnTable> columns;
    const bool tabled = w <= kColumnTable;
    if (tabled) {
        // Only the visible columns are filled and later read, stored as byte offsets: column 10
        // above becomes offset 80.
        for (int j = j_first; j <= j_last; ++j) columns[static_cast<size_t>(j)] = source_column(j) * 4;
    }
    const auto row_stride = static_cast<size_t>(image.width) * 4;

    for (int i = visible.i_first; i <= visible.i_last; ++i) {
        const uint8_t* src = image.rgba + static_cast<size_t>(source_index(image.height, sy, i)) * row_stride;
        // Points at the image's column 0 on this canvas row, so dst[j] is destination column j; j
        // stays inside the visible range.
        uint32_t* dst = canvas.row(y + i) + x;
        int lo = j_first;
        int hi = j_last;
        // In the first and last r rows this narrows lo..hi so the corners stay untouched.
        round_row(i, w, h, r, lo, hi);
        if (tabled) {
            int j = lo;
            // Four at a time while all four source pixels are opaque, the common case of a cover.
            const int* column = columns.data();
#if defined(__SSE2__)
            const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaqueAlpha));
            const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
            const __m128i swap = _mm_set1_epi32(0x00FF00FF);
            const auto gather4 = [&](int at) {
                const __m128i w0 = _mm_cvtsi32_si128(static_cast<int>(load_word(src + column[at])));
                const __m128i w1 = _mm_cvtsi32_si128(static_cast<int>(load_word(src + column[at + 1])));
                const __m128i w2 = _mm_cvtsi32_si128(static_cast<int>(load_word(src + column[at + 2])));
                const __m128i w3 = _mm_cvtsi32_si128(static_cast<int>(load_word(src + column[at + 3])));
                return _mm_unpacklo_epi64(_mm_unpacklo_epi32(w0, w1), _mm_unpacklo_epi32(w2, w3));
            };
            // Swaps the R and B bytes while keeping A and G, turning 0xAABBGGRR into 0xAARRGGBB,
            // the same result as to_argb.
            const auto swizzle = [&](__m128i v) {
                const __m128i rb = _mm_and_si128(v, swap);
                return _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(_mm_slli_epi32(rb, 16), _mm_srli_epi32(rb, 16)));
            };
            for (; j + 7 <= hi; j += 8) {
                const __m128i v0 = gather4(j);
                const __m128i v1 = gather4(j + 4);
                const __m128i opaque = _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(v0, alpha), alpha),
                                                     _mm_cmpeq_epi32(_mm_and_si128(v1, alpha), alpha));
                // One non-opaque pixel among the eight stops the block copy; the four-wide loop
                // and then the per-pixel loop resume at the same j and blend it.
                if (_mm_movemask_epi8(opaque) != 0xFFFF) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), swizzle(v0));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j + 4), swizzle(v1));
            }
            for (; j + 3 <= hi; j += 4) {
                const __m128i v = gather4(j);
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, alpha), alpha)) != 0xFFFF) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), swizzle(v));
            }
#else
            for (; j + 3 <= hi; j += 4) {
                const uint32_t w0 = load_word(src + column[j]);
                const uint32_t w1 = load_word(src + column[j + 1]);
                const uint32_t w2 = load_word(src + column[j + 2]);
                const uint32_t w3 = load_word(src + column[j + 3]);
                // The AND of the four words keeps 0xFF in its top byte only when every alpha is
                // 0xFF.
                if ((w0 & w1 & w2 & w3) < 0xFF000000u) break;
                dst[j] = to_argb(w0);
                dst[j + 1] = to_argb(w1);
                dst[j + 2] = to_argb(w2);
                dst[j + 3] = to_argb(w3);
            }
#endif
            // Whatever the block loops left, translucent pixels included, is decoded and blended
            // one at a time.
            for (; j <= hi; ++j) put_source_pixel(dst[j], src + columns[static_cast<size_t>(j)]);
        } else {
            for (int j = lo; j <= hi; ++j) put_source_pixel(dst[j], src + source_column(j) * 4);
        }
    }
}

}  // namespace wavelark
