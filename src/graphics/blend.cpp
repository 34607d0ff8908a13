/*
 * Implements the pixel-rule writers: single pixels, runs with one alpha, coverage runs and clipped
 * horizontal spans. blend_run picks the path: alpha 0 or no pixels does nothing, fewer than four
 * pixels go through blend_color, alpha 255 becomes a plain fill, and any other alpha goes to the
 * SSE2 loop or the generic-vector loop. Both loops blend four pixels per step, reuse the last
 * result when four input pixels repeat, and finish the rest with blend_color. blend_hspan clips a
 * span and splits it around the canvas's covered rectangle.
 */
#include "graphics/blend.hpp"

#include "graphics/coverage_blender.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wavelark {
namespace {

using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x16 = uint16_t __attribute__((vector_size(32)));
using U32x4 = uint32_t __attribute__((vector_size(16)));

#if defined(__SSE2__)
// Four pixels at a time in 16-bit lanes; x / 255 = (x * 0x8081) >> 23, exact for x < 65536.
void blend_run_sse2(uint32_t* dst, size_t n, uint32_t color, uint32_t a) {
    const auto inv = static_cast<short>(255 - a);
    // Each lane sum d * (255 - a) + c * a is at most 255 * 255 = 65025, so no 16-bit lane
    // overflows; the short casts keep the bit patterns, which the unsigned high multiply reads
    // back unsigned.
    const auto b = static_cast<short>((color & 0xFF) * a);
    const auto g = static_cast<short>(((color >> 8) & 0xFF) * a);
    const auto r = static_cast<short>(((color >> 16) & 0xFF) * a);
    const __m128i zero = _mm_setzero_si128();
    const __m128i inverse = _mm_set1_epi16(inv);
    const __m128i premultiplied = _mm_setr_epi16(b, g, r, 0, b, g, r, 0);
    const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(kOpaqueAlpha));
    const auto blend4 = [&](__m128i d) {
        __m128i lo = _mm_unpacklo_epi8(d, zero);
        __m128i hi = _mm_unpackhi_epi8(d, zero);
        lo = _mm_add_epi16(_mm_mullo_epi16(lo, inverse), premultiplied);
        hi = _mm_add_epi16(_mm_mullo_epi16(hi, inverse), premultiplied);
        // The high multiply gives (x * 0x8081) >> 16 and the shift by 7 makes it >> 23: 65025
        // gives 255.
        lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, magic), 7);
        hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, magic), 7);
        return _mm_or_si128(_mm_packus_epi16(lo, hi), alpha);
    };
    // Flat areas repeat: a group equal to the one before it takes the same result (n >= 4 here).
    size_t i = 0;
    // Seeding with the first group's own result makes the first comparison match; loading four
    // pixels here needs n >= 4, which blend_run ensures.
    __m128i last_in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    __m128i last_out = blend4(last_in);
    for (; i + 4 <= n; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(p);
        // All 16 mask bits are set only when all four pixels equal the previous group's input.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, last_in)) != 0xFFFF) {
            last_in = d;
            last_out = blend4(d);
        }
        _mm_storeu_si128(p, last_out);
    }
    for (; i < n; ++i) dst[i] = blend_color(dst[i], color, a);
}

#endif

// The parts of a clipped span left and right of the canvas's covered rectangle.
[[gnu::noinline]] void blend_hspan_around_covered(const Canvas& canvas, int x0, int x1, int y, uint32_t color) {
    // for_uncovered passes inclusive ends, hence b - a + 1.
    for_uncovered(canvas, y, x0, x1, [&](int a, int b) {
        blend_run(canvas.at(a, y), static_cast<size_t>(b - a + 1), color, color >> 24);
    });
}

}  // namespace

void blend_coverage_run_portable(uint32_t* dst, const uint8_t* coverage, size_t n, uint32_t color) {
    CoverageBlender(color).run_portable(dst, coverage, n);
}

void blend_coverage_run(uint32_t* dst, const uint8_t* coverage, size_t n, uint32_t color) {
    CoverageBlender(color).run(dst, coverage, n);
}

void blend_run_portable(uint32_t* dst, size_t n, uint32_t color, uint32_t a) {
    const auto inv = static_cast<uint16_t>(255 - a);
    U16x16 premultiplied{};
    for (int lane = 0; lane < 16; ++lane) {
        const int channel = lane % 4;  // little-endian word: B, G, R, A
        premultiplied[lane] = channel == 3 ? uint16_t{0} : static_cast<uint16_t>(((color >> (8 * channel)) & 0xFF) * a);
    }
    U8x16 alpha_mask{};
    for (int lane = 3; lane < 16; lane += 4) alpha_mask[lane] = 0xFF;

    // As in the hand-written path, a group equal to the one before it takes the same result.
    uint64_t last_in[2] = {~uint64_t{0}, ~uint64_t{0}};
    U8x16 last_out{};
    bool have_last = false;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t in[2];
        std::memcpy(in, dst + i, sizeof in);
        if (!have_last || in[0] != last_in[0] || in[1] != last_in[1]) {
            U8x16 bytes;
            std::memcpy(&bytes, in, sizeof bytes);
            U16x16 wide = __builtin_convertvector(bytes, U16x16);
            wide = wide * inv + premultiplied;
            wide = (wide + 1 + (wide >> 8)) >> 8;
            // Narrowing keeps each lane's low byte, the whole quotient since none exceeds 255; the
            // alpha bytes are then forced to 0xFF.
            last_out = __builtin_convertvector(wide, U8x16) | alpha_mask;
            last_in[0] = in[0];
            last_in[1] = in[1];
            have_last = true;
        }
        std::memcpy(dst + i, &last_out, sizeof last_out);
    }
    for (; i < n; ++i) dst[i] = blend_color(dst[i], color, a);
}

void fill_run(uint32_t* dst, size_t n, uint32_t value) {
    const U32x4 v = {value, value, value, value};
    size_t i = 0;
    // Thirty-two pixels per step in eight 16-byte copies, then groups of four, then single pixels:
    // n = 70 gives two steps, one group and two single pixels.
    for (; i + 32 <= n; i += 32) {
        std::memcpy(dst + i, &v, sizeof v);
        std::memcpy(dst + i + 4, &v, sizeof v);
        std::memcpy(dst + i + 8, &v, sizeof v);
        std::memcpy(dst + i + 12, &v, sizeof v);
        std::memcpy(dst + i + 16, &v, sizeof v);
        std::memcpy(dst + i + 20, &v, sizeof v);
        std::memcpy(dst + i + 24, &v, sizeof v);
        std::memcpy(dst + i + 28, &v, sizeof v);
    }
    for (; i + 4 <= n; i += 4) std::memcpy(dst + i, &v, sizeof v);
    for (; i < n; ++i) dst[i] = value;
}

void blend_pixel(const Canvas& canvas, int x, int y, uint32_t color, uint32_t a) {
    const CanvasRect& clip = canvas.clip;
    if (x < clip.x0 || y < clip.y0 || x >= clip.x1 || y >= clip.y1 || a == 0) return;
    uint32_t& pixel = *canvas.at(x, y);
    // At alpha 255 the old pixel is not read; the colour is stored with its alpha forced to 0xFF.
    pixel = a >= 255 ? (kOpaqueAlpha | color) : blend_color(pixel, color, a);
}

void blend_run(uint32_t* dst, size_t n, uint32_t color, uint32_t a) {
    if (a == 0 || n == 0) return;
    if (n < 4) {
        for (size_t i = 0; i < n; ++i) dst[i] = a >= 255 ? (kOpaqueAlpha | color) : blend_color(dst[i], color, a);
        return;
    }
    if (a >= 255) {
        fill_run(dst, n, kOpaqueAlpha | color);
        return;
    }
#if defined(__SSE2__)
    blend_run_sse2(dst, n, color, a);
#else
    blend_run_portable(dst, n, color, a);
#endif
}

void blend_hspan(const Canvas& canvas, int x0, int x1, int y, uint32_t color) {
    const CanvasRect& clip = canvas.clip;
    if (y < clip.y0 || y >= clip.y1) return;
    x0 = std::max(x0, clip.x0);
    // x1 is inclusive while clip.x1 is exclusive: with a clip of 0..320, the span 300..400 becomes
    // 300..319, twenty pixels.
    x1 = std::min(x1, clip.x1 - 1);
    if (x1 < x0) return;
    const CanvasRect& covered = canvas.covered;
    // Only a span meeting the covered rectangle on this row takes the split path.
    if (covered.contains_row(y) && x1 >= covered.x0 && x0 < covered.x1) [[unlikely]] {
        blend_hspan_around_covered(canvas, x0, x1, y, color);
        return;
    }
    // The colour's top byte serves as the alpha; the written pixels still end opaque.
    blend_run(canvas.at(x0, y), static_cast<size_t>(x1 - x0 + 1), color, color >> 24);
}

}  // namespace wavelark
