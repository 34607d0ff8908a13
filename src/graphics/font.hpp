#pragma once
// The parsed font behind Graphics, with caches of glyph indexes and rasterised glyphs. Rasterising
// is deterministic, so a cached glyph has exactly the pixels of a fresh one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wconversion"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

#include "graphics/graphics.hpp"

namespace wavelark {

struct GlyphBitmap {
    int left = 0;    // from the pen to the bitmap's left edge
    int top = 0;     // from the baseline to the bitmap's top edge (negative is up)
    int width = 0;
    int height = 0;
    int stride = 0;                                 // row length in bytes: width rounded up to 4, zero-padded
    std::vector<uint8_t> coverage;                  // stride x height, top row first
    std::vector<std::pair<int, int>> row_extent;    // per row, first and last column with coverage
};

// How far a text kept from frame to frame has been measured at one size.
struct KeptMeasure {
    std::weak_ptr<const void> owner;  // keeps the text's bytes while it lives; they never change
    const char* text = nullptr;
    size_t size = 0;
    float px = 0.0f;
    size_t measured = 0;  // bytes measured
    int width = 0;        // of those bytes
};

struct Font {
    stbtt_fontinfo info{};

    // Glyph index of a character; characters the font lacks map to glyph 0.
    int glyph_index(char32_t code_point) {
        if (code_point < bmp_glyphs_.size()) {
            if (const int32_t known = bmp_glyphs_[code_point]; known >= 0) return known;
        }
        return look_up_glyph(code_point);
    }
    // The em size px as the rasteriser's scale.
    float scale_for(float px) const;
    // The glyph's advance at that scale, truncated toward zero.
    int advance(int glyph, float scale) {
        if (glyph >= 0 && static_cast<size_t>(glyph) < advance_units_.size()) {
            if (const int32_t units = advance_units_[static_cast<size_t>(glyph)]; units >= 0) {
                return static_cast<int>(static_cast<float>(units) * scale);
            }
        }
        return look_up_advance(glyph, scale);
    }
    // advance(glyph_index(c), scale) for every ASCII character c: most of a long text is these.
    const std::array<int, 128>& ascii_advances(float scale);
    const GlyphBitmap& bitmap(int glyph, float px);
    // The smallest left offset any glyph's bitmap can have at that scale: a pen this far right of
    // an edge puts the glyph and every later one beyond it.
    int leftmost_offset(float scale) const;
    // The rows from the baseline (negative is up) that any glyph's bitmap at size px may reach:
    // the first and the last.
    std::pair<int, int> row_reach(float px) const;
    // Called once the font is parsed.
    void find_glyph_extremes();
    // The measure kept for that text of that owner at size px; a new one (nothing measured) when
    // none is, in place of the one made longest ago.
    KeptMeasure& kept_measure(const std::shared_ptr<const void>& owner, std::string_view text, float px);

private:
    int look_up_glyph(char32_t code_point);
    int look_up_advance(int glyph, float scale);

    struct AsciiAdvances {
        float scale = 0.0f;  // 0: not filled
        std::array<int, 128> widths{};
    };

    std::vector<int32_t> bmp_glyphs_;  // code points below 0x10000, -1 not looked up yet
    std::unordered_map<char32_t, int> other_glyphs_;
    std::vector<int32_t> advance_units_;  // per glyph, -1 not looked up yet
    std::unordered_map<uint64_t, GlyphBitmap> bitmaps_;
    int leftmost_units_ = 0;  // the least left edge of all glyph outlines, in font units
    int lowest_units_ = 0;    // the least bottom edge, in font units (up is positive)
    int highest_units_ = 0;   // the greatest top edge
    std::array<KeptMeasure, 4> kept_measures_;
    size_t next_kept_measure_ = 0;
    std::array<AsciiAdvances, 4> ascii_advances_;
    size_t next_ascii_advances_ = 0;
};

}  // namespace wavelark
