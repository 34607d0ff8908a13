#pragma once
// Blends runs of pixels that each carry their own alpha (glyph coverage) in one colour: 0 leaves a
// pixel, 255 stores the colour, anything else blends by the pixel rule. The colour's vectors are
// set up once per text and the runs are inlined into the glyph loop.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/blend.hpp"

namespace wavelark {

class CoverageBlender {
public:
    explicit CoverageBlender(uint32_t colour) : colour_(colour & 0x00FFFFFF) {
#if defined(__SSE2__)
        colour16_ = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour_)), _mm_setzero_si128());
#endif
    }

    void run(uint32_t* dst, const uint8_t* coverage, size_t n) const {
#if defined(__SSE2__)
        size_t i = 0;
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= n; i += 4) {
            uint32_t cover4;
            std::memcpy(&cover4, coverage + i, sizeof cover4);
            if (cover4 == 0) continue;
            auto* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i d = _mm_loadu_si128(p);
            // Alphas as 16-bit lanes, each repeated over its pixel's four channels. Alpha 0 gives
            // the pixel back and 255 the colour, so no lane needs a special case; pixels with
            // alpha 0 are then restored exactly as they were.
            const __m128i a8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(cover4)), zero);
            const __m128i a = _mm_unpacklo_epi16(a8, a8);
            const __m128i a_lo = _mm_unpacklo_epi32(a, a);
            const __m128i a_hi = _mm_unpackhi_epi32(a, a);
            const __m128i full = _mm_set1_epi16(255);
            const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
            __m128i lo = _mm_unpacklo_epi8(d, zero);
            __m128i hi = _mm_unpackhi_epi8(d, zero);
            lo = _mm_add_epi16(_mm_mullo_epi16(lo, _mm_sub_epi16(full, a_lo)), _mm_mullo_epi16(colour16_, a_lo));
            hi = _mm_add_epi16(_mm_mullo_epi16(hi, _mm_sub_epi16(full, a_hi)), _mm_mullo_epi16(colour16_, a_hi));
            lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, magic), 7);
            hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, magic), 7);
            const __m128i blended =
                _mm_or_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(static_cast<int>(kOpaqueAlpha)));
            const __m128i untouched = _mm_cmpeq_epi32(_mm_unpacklo_epi16(a8, zero), zero);
            _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(untouched, d), _mm_andnot_si128(untouched, blended)));
        }
        run_scalar(dst + i, coverage + i, n - i);
#else
        run_portable(dst, coverage, n);
#endif
    }

    // The same with the compiler's generic vectors, for machines without the hand-written path
    // (and checked by the tests on every machine).
    void run_portable(uint32_t* dst, const uint8_t* coverage, size_t n) const {
        using U8x16 = uint8_t __attribute__((vector_size(16)));
        using U16x16 = uint16_t __attribute__((vector_size(32)));
        const U8x16 colour_bytes = {static_cast<uint8_t>(colour_), static_cast<uint8_t>(colour_ >> 8),
                                    static_cast<uint8_t>(colour_ >> 16), 0,
                                    static_cast<uint8_t>(colour_), static_cast<uint8_t>(colour_ >> 8),
                                    static_cast<uint8_t>(colour_ >> 16), 0,
                                    static_cast<uint8_t>(colour_), static_cast<uint8_t>(colour_ >> 8),
                                    static_cast<uint8_t>(colour_ >> 16), 0,
                                    static_cast<uint8_t>(colour_), static_cast<uint8_t>(colour_ >> 8),
                                    static_cast<uint8_t>(colour_ >> 16), 0};
        const U16x16 colour16 = __builtin_convertvector(colour_bytes, U16x16);
        const U8x16 alpha_bytes = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            U8x16 cover{};
            std::memcpy(&cover, coverage + i, 4);
            if (cover[0] == 0 && cover[1] == 0 && cover[2] == 0 && cover[3] == 0) continue;
            // Each pixel's alpha repeated over its four channels.
            const U8x16 a8 = __builtin_shufflevector(cover, cover, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
            const U16x16 a = __builtin_convertvector(a8, U16x16);
            U8x16 d;
            std::memcpy(&d, dst + i, sizeof d);
            U16x16 mixed = __builtin_convertvector(d, U16x16) * (255 - a) + colour16 * a;
            mixed = (mixed + 1 + (mixed >> 8)) >> 8;
            const U8x16 blended = __builtin_convertvector(mixed, U8x16) | alpha_bytes;
            const U8x16 untouched = a8 == 0;  // all ones where the coverage is 0
            const U8x16 out = (d & untouched) | (blended & ~untouched);
            std::memcpy(dst + i, &out, sizeof out);
        }
        run_scalar(dst + i, coverage + i, n - i);
    }

private:
    void run_scalar(uint32_t* dst, const uint8_t* coverage, size_t n) const {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = coverage[i];
            if (v == 0) continue;
            dst[i] = v == 255 ? (kOpaqueAlpha | colour_) : blend_color(dst[i], colour_, v);
        }
    }

    uint32_t colour_;
#if defined(__SSE2__)
    __m128i colour16_;
#endif
};

}  // namespace wavelark
