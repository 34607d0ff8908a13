/*
 * Implements the Font caches and the font setup behind Graphics. Glyph indexes live in a lazily
 * allocated table for code points below 0x10000 and in a map for the rest; advances are kept per
 * glyph in font units and scaled on each call, with four round-robin tables of ASCII advances.
 * Rasterised glyphs are cached by size and glyph, and measures of kept texts sit in four
 * round-robin slots. find_glyph_extremes runs once after parsing so that row_reach and
 * leftmost_offset have their bounds.
 */
#include "graphics/font.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "graphics/kept_area.hpp"
#include "graphics/kept_images.hpp"
#include "platform/os/embedded.hpp"

namespace wavelark {
namespace {

constexpr size_t kMaxCachedBitmaps = 4096;  // beyond this the cache starts over

}  // namespace

int Font::look_up_glyph(char32_t code_point) {
    if (code_point < 0x10000) {
        if (bmp_glyphs_.empty()) bmp_glyphs_.assign(0x10000, -1);
        int32_t& slot = bmp_glyphs_[code_point];
        // A character the font lacks gets glyph 0 from the lookup, so the slot stops being
        // negative and is not looked up again.
        if (slot < 0) slot = stbtt_FindGlyphIndex(&info, static_cast<int>(code_point));
        return slot;
    }
    const auto found = other_glyphs_.find(code_point);
    if (found != other_glyphs_.end()) return found->second;
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(code_point));
    other_glyphs_.emplace(code_point, glyph);
    return glyph;
}

float Font::scale_for(float px) const { return stbtt_ScaleForMappingEmToPixels(&info, px); }

int Font::look_up_advance(int glyph, float scale) {
    // An out-of-range glyph takes glyph 0's metrics.
    if (glyph < 0 || glyph >= info.numGlyphs) glyph = 0;
    if (advance_units_.empty()) advance_units_.assign(static_cast<size_t>(info.numGlyphs), -1);
    int32_t& units = advance_units_[static_cast<size_t>(glyph)];
    if (units < 0) {
        int advance_width = 0;
        int left_bearing = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance_width, &left_bearing);
        units = advance_width;
    }
    // Truncated toward zero: 1234 units at scale 0.01 give 12.
    return static_cast<int>(static_cast<float>(units) * scale);
}

const std::array<int, 128>& Font::ascii_advances(float scale) {
    for (const AsciiAdvances& kept : ascii_advances_) {
        // Exact float comparison: only the very same scale reuses a table.
        if (kept.scale == scale) return kept.widths;
    }
    // With all four slots filled, the one filled longest ago is overwritten.
    AsciiAdvances& fresh = ascii_advances_[next_ascii_advances_];
    next_ascii_advances_ = (next_ascii_advances_ + 1) % ascii_advances_.size();
    for (char32_t c = 0; c < 128; ++c) fresh.widths[c] = advance(glyph_index(c), scale);
    fresh.scale = scale;
    return fresh.widths;
}

const GlyphBitmap& Font::bitmap(int glyph, float px) {
    // The key is px's bit pattern above the glyph index, so two sizes share an entry only when
    // their floats are bitwise equal.
    const uint64_t key = (uint64_t{std::bit_cast<uint32_t>(px)} << 32) | static_cast<uint32_t>(glyph);
    if (const auto found = bitmaps_.find(key); found != bitmaps_.end()) return found->second;
    // Clearing destroys every cached bitmap, so a reference returned by an earlier call must not
    // be held across a later one.
    if (bitmaps_.size() >= kMaxCachedBitmaps) bitmaps_.clear();

    GlyphBitmap out;
    const float scale = scale_for(px);
    int width = 0;
    int height = 0;
    int xoff = 0;
    int yoff = 0;
    unsigned char* pixels = stbtt_GetGlyphBitmap(&info, scale, scale, glyph, &width, &height, &xoff, &yoff);
    if (pixels != nullptr && width > 0 && height > 0) {
        out.left = xoff;
        out.top = yoff;
        out.width = width;
        out.height = height;
        // A 5-pixel-wide glyph gets a stride of 8, padded with zeros.
        out.stride = (width + 3) / 4 * 4;
        out.coverage.assign(static_cast<size_t>(out.stride) * static_cast<size_t>(height), 0);
        for (int row = 0; row < height; ++row) {
            std::copy_n(pixels + static_cast<size_t>(row) * static_cast<size_t>(width), width,
                        out.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(out.stride));
        }
        out.row_extent.resize(static_cast<size_t>(height), {0, -1});
        for (int row = 0; row < height; ++row) {
            const uint8_t* line = out.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(out.stride);
            // A blank row ends with first = width and last = width - 1, so last < first marks it
            // empty, like the default {0, -1}.
            int first = 0;
            while (first < width && line[first] == 0) ++first;
            int last = width - 1;
            while (last >= first && line[last] == 0) --last;
            out.row_extent[static_cast<size_t>(row)] = {first, last};
        }
    }
    stbtt_FreeBitmap(pixels, nullptr);
    // A glyph with no pixels is cached too, as an empty bitmap, so it is not rasterised again.
    return bitmaps_.emplace(key, std::move(out)).first->second;
}

KeptMeasure& Font::kept_measure(const std::shared_ptr<const void>& owner, std::string_view text, float px) {
    // Owners compare by their control block, which outlives a dead owner while it is kept here:
    // a new owner never passes for an old one.
    const auto same_owner = [&owner](const KeptMeasure& kept) {
        // Neither owning before the other means the same control block; an expired owner never
        // matches.
        return !kept.owner.owner_before(owner) && !owner.owner_before(kept.owner) && !kept.owner.expired();
    };
    for (KeptMeasure& kept : kept_measures_) {
        // The text must be the same bytes at the same address with the same length, not merely
        // equal contents.
        if (same_owner(kept) && kept.text == text.data() && kept.size == text.size() && kept.px == px) return kept;
    }
    KeptMeasure& slot = kept_measures_[next_kept_measure_];
    next_kept_measure_ = (next_kept_measure_ + 1) % kept_measures_.size();
    // The new measure starts with nothing measured and zero width, in the slot used longest ago.
    slot = KeptMeasure{owner, text.data(), text.size(), px, 0, 0};
    return slot;
}

void Font::find_glyph_extremes() {
    // Starting at zero keeps each extreme on the origin's side: leftmost and lowest at most 0,
    // highest at least 0.
    leftmost_units_ = 0;
    lowest_units_ = 0;
    highest_units_ = 0;
    for (int glyph = 0; glyph < info.numGlyphs; ++glyph) {
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        if (stbtt_GetGlyphBox(&info, glyph, &x0, &y0, &x1, &y1) == 0) continue;
        leftmost_units_ = std::min(leftmost_units_, x0);
        lowest_units_ = std::min(lowest_units_, y0);
        highest_units_ = std::max(highest_units_, y1);
    }
}

std::pair<int, int> Font::row_reach(float px) const {
    // The rasteriser's bitmap spans rows floor(-y1 * scale) to ceil(-y0 * scale); one row more on
    // each side leaves room for rounding.
    const float scale = scale_for(px);
    // With highest 2000 units and scale 0.01, the first row is floor(-20) - 1 = -21.
    return {static_cast<int>(std::floor(-static_cast<float>(highest_units_) * scale)) - 1,
            static_cast<int>(std::ceil(-static_cast<float>(lowest_units_) * scale)) + 1};
}

int Font::leftmost_offset(float scale) const {
    // The rasteriser places a bitmap's left edge at floor(x0 * scale), which never decreases with x0.
    return static_cast<int>(std::floor(static_cast<float>(leftmost_units_) * scale));
}

namespace {

std::unique_ptr<Font> load_embedded_font() {
    auto font = std::make_unique<Font>();
    const auto bytes = embedded_font();
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    // Takes the first font in the embedded data; rejected data throws, so no Graphics is built.
    if (offset < 0 || stbtt_InitFont(&font->info, bytes.data(), offset) == 0) {
        throw std::runtime_error("Failed to load embedded font: the TrueType data was rejected");
    }
    font->find_glyph_extremes();
    return font;
}

}  // namespace

Graphics::Graphics(Framebuffer& fb)
    : canvas(fb), font(load_embedded_font()), kept_images(std::make_unique<KeptImages>()),
      kept_area(std::make_unique<KeptArea>()) {}
Graphics::~Graphics() = default;

}  // namespace wavelark
