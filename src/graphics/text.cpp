#include "graphics/text.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "graphics/blend.hpp"
#include "graphics/coverage_blender.hpp"
#include "graphics/font.hpp"

namespace wavelark {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct TextColours {
    CoverageBlender left;
    CoverageBlender right;
    int split_x;  // last canvas column of the left colour
};

constexpr int kNoSplit = std::numeric_limits<int>::max();

// Decodes the scalar value at `pos` and moves past it; a malformed byte counts as one U+FFFD.
char32_t next_code_point(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

// Pixels of one glyph: canvas columns up to and including split_x take the left colour, the rest
// the right one.
void put_glyph(const Canvas& canvas, const GlyphBitmap& glyph, int left, int top, const TextColours& colours) {
    const CanvasRect& clip = canvas.clip;
    const int row_first = std::max(0, clip.y0 - top);
    const int row_last = std::min(glyph.height, clip.y1 - top) - 1;
    // Past a row's last covered column it holds zeros up to its padded stride; zeros leave pixels
    // as they are, so the row's final run may be rounded up to whole groups of four.
    const int room = std::min(glyph.stride, clip.x1 - left);
    const int64_t split = int64_t{colours.split_x} - left;
    for (int row = row_first; row <= row_last; ++row) {
        const auto [first, last] = glyph.row_extent[static_cast<size_t>(row)];
        const int col_first = std::max(first, clip.x0 - left);
        const int col_last = std::min(last, clip.x1 - 1 - left);
        if (col_last < col_first) continue;
        const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(glyph.stride);
        uint32_t* dst = canvas.row(top + row) + left;
        int start = col_first;
        const CoverageBlender* blender = &colours.left;
        if (split < col_first) {
            blender = &colours.right;
        } else if (split < col_last) {
            const auto end = static_cast<int>(split);
            colours.left.run(dst + start, coverage + start, static_cast<size_t>(end - start + 1));
            start = end + 1;
            blender = &colours.right;
        }
        const int length = std::min((col_last - start + 4) / 4 * 4, room - start);
        blender->run(dst + start, coverage + start, static_cast<size_t>(length));
    }
}

// A glyph wholly inside the canvas's covered rectangle is left out.
bool inside_covered(const Canvas& canvas, int left, int top, int width, int height) {
    const CanvasRect& covered = canvas.covered;
    return left >= covered.x0 && left + width <= covered.x1 && top >= covered.y0 && top + height <= covered.y1;
}

// Stops at the first glyph that cannot reach the clip: advances are never negative, so every
// glyph after it lies further right. A text of any length costs no more than the canvas shows.
void draw_glyphs(Graphics& graphics, std::string_view text, int x, int y, float px, const TextColours& colours) {
    if (!text_rows_reach_clip(graphics, y, px)) return;
    Font& font = *graphics.font;
    const float scale = font.scale_for(px);
    const Canvas& canvas = graphics.canvas;
    const int64_t last_pen = int64_t{canvas.clip.x1} - font.leftmost_offset(scale) - 1;
    int64_t pen = x;
    for (size_t pos = 0; pos < text.size() && pen <= last_pen;) {
        const int glyph = font.glyph_index(next_code_point(text, pos));
        const GlyphBitmap& bitmap = font.bitmap(glyph, px);
        const int left = static_cast<int>(pen) + bitmap.left;
        if (bitmap.width > 0 && !inside_covered(canvas, left, y + bitmap.top, bitmap.width, bitmap.height)) {
            put_glyph(canvas, bitmap, left, y + bitmap.top, colours);
        }
        pen += font.advance(glyph, scale);
    }
}

// Adds the advances of `text` from `pos` on while the width stays within `limit`, moving `pos`
// past what it measured. ASCII bytes take their advance from a table kept per scale.
void measure_on(Font& font, std::string_view text, float px, int limit, size_t& pos, int& width) {
    const float scale = font.scale_for(px);
    const std::array<int, 128>& ascii = font.ascii_advances(scale);
    while (pos < text.size() && width <= limit) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            width += ascii[lead];
            ++pos;
        } else {
            width += font.advance(font.glyph_index(next_code_point(text, pos)), scale);
        }
    }
}

}  // namespace

std::pair<int, int> text_row_reach(Graphics& graphics, float px) { return graphics.font->row_reach(px); }

bool text_rows_reach_clip(Graphics& graphics, int y, float px) {
    const auto [top, bottom] = text_row_reach(graphics, px);
    const CanvasRect& clip = graphics.canvas.clip;
    return int64_t{y} + bottom >= clip.y0 && int64_t{y} + top < clip.y1 && clip.x1 > clip.x0;
}

int measure_text(Graphics& graphics, std::string_view text, float px) {
    return measure_text_up_to(graphics, text, px, std::numeric_limits<int>::max());
}

int measure_text_up_to(Graphics& graphics, std::string_view text, float px, int limit) {
    size_t pos = 0;
    int width = 0;
    measure_on(*graphics.font, text, px, limit, pos, width);
    return width;
}

int measure_kept_text_up_to(Graphics& graphics, const std::shared_ptr<const void>& owner, std::string_view text,
                            float px, int limit) {
    Font& font = *graphics.font;
    KeptMeasure& kept = font.kept_measure(owner, text, px);
    measure_on(font, text, px, limit, kept.measured, kept.width);
    return kept.width;
}

void draw_text(Graphics& graphics, std::string_view text, int x, int y, uint32_t colour, float px) {
    draw_glyphs(graphics, text, x, y, px, TextColours{CoverageBlender(colour), CoverageBlender(colour), kNoSplit});
}

void draw_text_split(Graphics& graphics, std::string_view text, int x, int y, int split_x, uint32_t left,
                     uint32_t right, float px) {
    draw_glyphs(graphics, text, x, y, px, TextColours{CoverageBlender(left), CoverageBlender(right), split_x});
}

void draw_text_ellipsized(Graphics& graphics, std::string_view text, int x, int y, int max_width, uint32_t colour,
                          float px) {
    if (!text_rows_reach_clip(graphics, y, px)) return;
    if (measure_text_up_to(graphics, text, px, max_width) <= max_width) {
        draw_text(graphics, text, x, y, colour, px);
        return;
    }
    constexpr std::string_view kEllipsis = "...";
    const int ellipsis = measure_text(graphics, kEllipsis, px);
    Font& font = *graphics.font;
    const float scale = font.scale_for(px);
    // The prefix grows whole characters at a time; its width is the sum of truncated advances.
    int prefix_width = 0;
    size_t prefix_end = 0;
    for (size_t pos = 0; pos < text.size();) {
        const int advance = font.advance(font.glyph_index(next_code_point(text, pos)), scale);
        if (ellipsis + prefix_width + advance > max_width) break;
        prefix_width += advance;
        prefix_end = pos;
    }
    draw_text(graphics, text.substr(0, prefix_end), x, y, colour, px);
    draw_text(graphics, kEllipsis, x + prefix_width, y, colour, px);
}

}  // namespace wavelark
