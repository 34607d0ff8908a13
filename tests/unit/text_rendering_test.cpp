// Text with the embedded font: measuring, drawing, ellipsizing, missing glyphs and UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "graphics/text.hpp"
#include "support/draw_canvas.hpp"

namespace wavelark {
namespace {

using test::make_canvas;

// A canvas filled with 0xFF102030 and a Graphics that draws into it. changed() counts pixels that
// are no longer that colour, so it measures how much a drawing touched.
struct TextCanvas {
    std::unique_ptr<Framebuffer> fb;
    std::unique_ptr<Graphics> g;
    TextCanvas(int w = 400, int h = 60) : fb(make_canvas(w, h, 0xFF102030)), g(std::make_unique<Graphics>(*fb)) {}
    const std::vector<uint32_t>& pixels() const { return fb->buffer; }
    size_t changed() const {
        return static_cast<size_t>(std::count_if(fb->buffer.begin(), fb->buffer.end(), [](uint32_t p) { return p != 0xFF102030u; }));
    }
};

// Empty text has zero width, and none of the three drawing calls writes a pixel.
TEST(Text, EmptyTextMeasuresZeroAndDrawsNothing) {
    TextCanvas c;
    EXPECT_EQ(measure_text(*c.g, "", 16), 0);
    draw_text(*c.g, "", 10, 30, 0xFFFFFFFF, 16);
    draw_text_ellipsized(*c.g, "", 10, 30, 100, 0xFFFFFFFF, 16);
    EXPECT_EQ(c.changed(), 0u);
}

// The whole width equals the sum of each character measured alone, with no kerning or fractional
// carry, because each advance is truncated before it is added. The fractional size 19.37 catches
// rounding at odd sizes.
TEST(Text, WidthIsTheSumOfEachCharactersTruncatedAdvance) {
    TextCanvas c;
    for (float px : {10.0f, 13.0f, 16.0f, 22.0f, 19.37f}) {
        const std::string text = "Tìm Kiếm • Cập Nhật ♪";
        int sum = 0;
        for (const char* ch : {"T", "ì", "m", " ", "K", "i", "ế", "m", " ", "•", " ", "C", "ậ", "p", " ", "N", "h", "ậ", "t", " ", "♪"})
            sum += measure_text(*c.g, ch, px);
        EXPECT_EQ(measure_text(*c.g, text, px), sum) << px;
        EXPECT_GT(sum, 0);
    }
    EXPECT_EQ(measure_text(*c.g, "ii", 13), 2 * measure_text(*c.g, "i", 13));
}

// Drawing a word in one call must match drawing each character at a pen moved by its measured
// width, so draw_text and measure_text agree on every advance. Requiring more than 50 changed
// pixels keeps blank canvases from passing.
TEST(Text, PenAdvancesByTruncatedAdvanceBetweenGlyphs) {
    TextCanvas whole, parts;
    draw_text(*whole.g, "AVẤy", 10, 40, 0xFFFFFFFF, 22);
    int pen = 10;
    for (const char* ch : {"A", "V", "Ấ", "y"}) {
        draw_text(*parts.g, ch, pen, 40, 0xFFFFFFFF, 22);
        pen += measure_text(*parts.g, ch, 22);
    }
    EXPECT_EQ(whole.pixels(), parts.pixels());
    EXPECT_GT(whole.changed(), 50u);
}

// The colour's alpha byte is ignored: alpha 0x38 and 0x00 draw the same pixels as 0xFF, and pure
// 0xFFFFFFFF appears in the result.
TEST(Text, ColourAlphaIsIgnored) {
    TextCanvas opaque, faint, clear;
    draw_text(*opaque.g, "Wavelark", 5, 40, 0xFFFFFFFF, 17);
    draw_text(*faint.g, "Wavelark", 5, 40, 0x38FFFFFF, 17);
    draw_text(*clear.g, "Wavelark", 5, 40, 0x00FFFFFF, 17);
    EXPECT_EQ(opaque.pixels(), faint.pixels());
    EXPECT_EQ(opaque.pixels(), clear.pixels());
    EXPECT_NE(std::find(opaque.pixels().begin(), opaque.pixels().end(), 0xFFFFFFFFu), opaque.pixels().end());
}

// Characters the font lacks (a pause symbol, braille spinner dots and a private-use code point)
// all take glyph zero's width and pixels, so they look alike and still take space.
TEST(Text, MissingCharactersDrawGlyphZero) {
    TextCanvas pause, spinner, private_use;
    const int w = measure_text(*pause.g, "⏸", 16);
    EXPECT_GT(w, 0);
    EXPECT_EQ(measure_text(*pause.g, "⠋", 16), w);
    EXPECT_EQ(measure_text(*pause.g, "\xEE\x80\x80", 16), w);  // U+E000
    draw_text(*pause.g, "⏸", 10, 40, 0xFFFFFFFF, 16);
    draw_text(*spinner.g, "⠹", 10, 40, 0xFFFFFFFF, 16);
    draw_text(*private_use.g, "\xEE\x80\x80", 10, 40, 0xFFFFFFFF, 16);
    EXPECT_EQ(pause.pixels(), spinner.pixels());
    EXPECT_EQ(pause.pixels(), private_use.pixels());
    EXPECT_GT(pause.changed(), 0u);
    // "♪" is in the font: it differs from the missing-character box.
    TextCanvas note;
    draw_text(*note.g, "♪", 10, 40, 0xFFFFFFFF, 16);
    EXPECT_NE(note.pixels(), pause.pixels());
}

// The small canvas stands for the 60 by 30 window at (50, 50) of the big one, so its pen is moved
// by -50 on both axes. Glyphs cut by its edges must match the big canvas pixel for pixel, and a
// pen far outside must draw nothing.
TEST(Text, ClippedGlyphsMatchTheVisiblePartOfAnUnclippedDrawing) {
    TextCanvas big(200, 100), small(60, 30);
    draw_text(*big.g, "Bài Hát", 50 - 20, 50 + 12, 0xFF00E5FF, 28);  // the small canvas sees (50, 50)-(110, 80)
    draw_text(*small.g, "Bài Hát", -20, 12, 0xFF00E5FF, 28);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(test::pixel_at(*small.fb, x, y), test::pixel_at(*big.fb, x + 50, y + 50)) << x << "," << y;
    draw_text(*small.g, "Bài Hát", 5000, -5000, 0xFFFFFFFF, 28);  // wholly outside: nothing, no crash
}

// measure_text_up_to returns the exact width when the text fits the limit. Otherwise it may stop
// early, but its result is still above the limit and never above the full width, so it is only
// good for comparing with the limit.
TEST(Text, MeasuringUpToALimitIsExactUpToIt) {
    TextCanvas c;
    const std::string text = "Nơi này có anh • Lạc Trôi";
    const int width = measure_text(*c.g, text, 17);
    for (const int limit : {0, 1, width / 2, width - 1, width, width + 1, 1 << 30}) {
        const int measured = measure_text_up_to(*c.g, text, 17, limit);
        if (width <= limit) {
            EXPECT_EQ(measured, width) << limit;
        } else {
            EXPECT_GT(measured, limit);
            EXPECT_LE(measured, width);
        }
    }
}

// Limits in every order, sizes side by side and a new owner of the same bytes: a kept measure is
// exact up to the limit like a fresh one, whatever was measured before.
TEST(Text, KeptMeasuringIsExactUpToTheLimitInAnyOrderOfLimits) {
    // Limits alternate small and large at two sizes, so a measure kept from one call cannot spoil
    // a later one. Under the limit the result must be the exact width; over it, anything above the
    // limit.
    TextCanvas c;
    auto owner = std::make_shared<const std::string>("Nơi này có anh • Lạc Trôi • Chúng ta không thuộc về nhau");
    const std::string_view text = *owner;
    for (const float px : {17.0f, 22.0f}) {
        const int width = measure_text(*c.g, text, px);
        for (const int limit : {width / 3, 0, width - 1, width / 2, 1 << 30, width / 4, width, width + 1, 5}) {
            const int measured = measure_kept_text_up_to(*c.g, owner, text, px, limit);
            if (width <= limit) {
                EXPECT_EQ(measured, width) << px << " " << limit;
            } else {
                EXPECT_GT(measured, limit) << px << " " << limit;
            }
        }
    }
    // Another owner of other bytes is measured afresh, even where the first one kept its measure.
    auto other = std::make_shared<const std::string>("ab");
    // A different owner holding different bytes gets its own exact measure.
    EXPECT_EQ(measure_kept_text_up_to(*c.g, other, *other, 17.0f, 1 << 30), measure_text(*c.g, "ab", 17.0f));
    // The same object, still held through a shared_ptr<const void> after the typed pointer is
    // reset, must keep giving the exact width.
    const std::shared_ptr<const void> first = owner;
    owner.reset();
    EXPECT_EQ(measure_kept_text_up_to(*c.g, first, text, 17.0f, 1 << 30), measure_text(*c.g, text, 17.0f));
}

TEST(Text, ATextFarWiderThanTheCanvasDrawsExactlyItsVisiblePart) {
    // Glyphs that reach left of their pen (a decomposed accent after its letter, "j") must still
    // be drawn where they touch the canvas, whatever the pen's position against the edge.
    std::string text;
    while (text.size() < 20000) text += "e\u0301j Ăn ý ";
    // This is the width of one repetition. Pen offsets across a whole period put every glyph at
    // every position against the left edge, including glyphs that reach left of their pen.
    const int period = measure_text(*TextCanvas().g, "e\u0301j Ăn ý ", 22);
    for (int x = -period; x <= period; ++x) {  // every glyph meets the edge at every offset
        TextCanvas wide(2400, 60), narrow(300, 60);
        draw_text(*wide.g, text, x, 40, 0xFFFFFFFF, 22);
        draw_text(*narrow.g, text, x, 40, 0xFFFFFFFF, 22);
        draw_text_split(*wide.g, text, x, 40, 150, 0xFF00E5FF, 0xFFFFFFFF, 19);
        draw_text_split(*narrow.g, text, x, 40, 150, 0xFF00E5FF, 0xFFFFFFFF, 19);
        // One-colour and split drawings are stacked on the same canvases, and the narrow canvas
        // must equal the first 300 columns of the wide one.
        for (int y = 0; y < 60; ++y)
            for (int col = 0; col < 300; ++col)
                ASSERT_EQ(test::pixel_at(*narrow.fb, col, y), test::pixel_at(*wide.fb, col, y)) << x << ": " << col << "," << y;
    }
}

struct EllipsisCase {
    std::string text;
    int extra;          // max width relative to the reference
    std::string shown;  // what must be drawn
};

// The whole text is drawn when it fits, including an exact fit. Otherwise the longest prefix whose
// width plus the width of "..." fits is drawn with the dots. If not even one character fits, only
// "..." is drawn, even when "..." itself is wider than max.
TEST(Text, EllipsizedDrawsWholeTextOrLongestPrefixWithDots) {
    TextCanvas c;
    Graphics& g = *c.g;
    const float px = 15;
    const std::string text = "Chưa chọn bài hát";
    const int full = measure_text(g, text, px);
    const int dots = measure_text(g, "...", px);
    const struct { int max; std::string shown; } cases[] = {
        {full, text},                                                      // exact fit: whole
        {full + 40, text},
        {full - 1, "Chưa chọn bài h..."},                                  // checked below by width
        {dots - 1, "..."},                                                 // narrower than "..."
        {0, "..."},
        {dots + measure_text(g, "Chư", px), "Chư..."},                    // exactly the prefix
        {dots + measure_text(g, "Chư", px) + measure_text(g, "a", px) - 1, "Chư..."},
    };
    for (const auto& k : cases) {
        TextCanvas got, want;
        draw_text_ellipsized(*got.g, text, 10, 40, k.max, 0xFFFFFFFF, px);
        std::string shown = k.shown;
        if (k.max == full - 1) {
            // The longest prefix p with dots + width(p) <= max.
            std::string best;
            // Among the listed byte lengths, the last prefix whose width plus the dots fits max
            // becomes the expected text.
            for (size_t n : {4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 15u, 16u, 17u, 18u, 20u})
                if (dots + measure_text(g, text.substr(0, n), px) <= k.max) best = text.substr(0, n);
            shown = best + "...";
        }
        draw_text(*want.g, shown, 10, 40, 0xFFFFFFFF, px);
        EXPECT_EQ(got.pixels(), want.pixels()) << "max " << k.max << " expected " << shown;
    }
}

// Every character here is three bytes, so a valid cut lies at a multiple of 3. Each max from the
// dots' width upward, in steps of 3, must match some whole-character prefix plus "...".
TEST(Text, EllipsisNeverCutsInsideAMultiByteCharacter) {
    TextCanvas c;
    const std::string text = "ẤỄỢỮẤỄỢỮẤỄ";  // three bytes each
    const int dots = measure_text(*c.g, "...", 18);
    for (int max = dots; max < measure_text(*c.g, text, 18); max += 3) {
        TextCanvas got;
        draw_text_ellipsized(*got.g, text, 5, 40, max, 0xFFFFFFFF, 18);
        bool matched = false;
        for (size_t chars = 0; chars <= 10 && !matched; ++chars) {
            TextCanvas want;
            draw_text(*want.g, text.substr(0, 3 * chars) + "...", 5, 40, 0xFFFFFFFF, 18);
            matched = want.pixels() == got.pixels();
        }
        EXPECT_TRUE(matched) << max;
    }
}

// A truncated lead byte, or a byte that cannot start UTF-8, measures like U+FFFD (bytes EF BF BD),
// with one replacement per bad sequence.
TEST(Text, MalformedUtf8CountsAsReplacementCharacters) {
    TextCanvas c;
    EXPECT_EQ(measure_text(*c.g, "\xC3", 16), measure_text(*c.g, "\xEF\xBF\xBD", 16));
    EXPECT_EQ(measure_text(*c.g, "a\xFF" "b", 16), measure_text(*c.g, "a\xEF\xBF\xBD" "b", 16));
}

// The split column belongs to the left colour. At split 1000 everything is left-coloured, and at
// 9, left of the pen at 10, everything is right-coloured. At 50, each column x <= 50 matches the
// left-only drawing and the rest the right-only one.
TEST(Text, SplitColourDrawingMatchesOneColourAtTheExtremes) {
    TextCanvas left, right, all_left, all_right, half;
    draw_text_split(*left.g, "Karaoke ơi", 10, 40, 1000, 0xFF00E5FF, 0xFFFFFFFF, 19.5f);
    draw_text(*all_left.g, "Karaoke ơi", 10, 40, 0xFF00E5FF, 19.5f);
    EXPECT_EQ(left.pixels(), all_left.pixels());
    draw_text_split(*right.g, "Karaoke ơi", 10, 40, 9, 0xFF00E5FF, 0xFFFFFFFF, 19.5f);
    draw_text(*all_right.g, "Karaoke ơi", 10, 40, 0xFFFFFFFF, 19.5f);
    EXPECT_EQ(right.pixels(), all_right.pixels());
    draw_text_split(*half.g, "Karaoke ơi", 10, 40, 50, 0xFF00E5FF, 0xFFFFFFFF, 19.5f);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            EXPECT_EQ(test::pixel_at(*half.fb, x, y), test::pixel_at(x <= 50 ? *all_left.fb : *all_right.fb, x, y));
}

}  // namespace
}  // namespace wavelark
