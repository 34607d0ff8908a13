// Drawing primitives: pixel cases, and comparisons with a literal pixel-by-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/blend.hpp"
#include "graphics/kept_images.hpp"
#include "graphics/primitives.hpp"
#include "graphics/text.hpp"
#include "ui/widgets.hpp"
#include "support/draw_canvas.hpp"

namespace wavelark {
namespace {

using test::make_canvas;
using test::pixel_at;

// ---- A literal reference: every pixel through one plain blend, loops as written in the rules. ----
namespace ref {

// Reference blend for one pixel. It writes nothing outside the framebuffer; otherwise it mixes
// each of red, green and blue as (c·a + d·(255−a)) / 255 with truncating division. Example: red
// 0xFF over blue at a = 128 gives red 255·128/255 = 128 and blue 255·127/255 = 127, so 0xFF80007F.
void blend(Framebuffer& fb, int x, int y, uint32_t c, uint32_t a) {
    if (x < 0 || y < 0 || x >= static_cast<int>(fb.width) || y >= static_cast<int>(fb.height)) return;
    // Pixels are stored row-major, and the index is computed in size_t rather than int.
    uint32_t& d = fb.buffer[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
    // The result alpha is always 0xFF, whatever the destination's alpha byte was. So even a = 0
    // makes the pixel opaque while keeping its colour.
    uint32_t out = 0xFF000000;
    for (int shift : {16, 8, 0}) {
        const uint32_t cc = (c >> shift) & 0xFF;
        const uint32_t dc = (d >> shift) & 0xFF;
        out |= ((cc * a + dc * (255 - a)) / 255) << shift;
    }
    d = out;
}

// Reference rectangle fill. The loop bounds clip to the canvas, and a zero or negative width or
// height leaves the loops empty, so nothing is drawn.
void rect(Framebuffer& fb, int x, int y, int w, int h, uint32_t c) {
    // Alpha comes from the colour's top byte, and a fully transparent colour returns before
    // touching any pixel.
    const uint32_t a = c >> 24;
    if (a == 0) return;
    for (int yy = std::max(y, 0); yy < std::min(static_cast<int>(fb.height), y + h); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(static_cast<int>(fb.width), x + w); ++xx) blend(fb, xx, yy, c, a);
}

// Reference rounded fill, split so that each pixel is blended exactly once. It draws a full-height
// middle band, then two side columns without the corner squares, then the four corner squares
// filtered by distance.
void rounded(Framebuffer& fb, int x, int y, int w, int h, int r, uint32_t c) {
    // The radius is clamped to half the smaller side. For example, 10×8 with r = 50 gives rr = 4,
    // so an oversized radius draws the same as r = 4.
    const int rr = std::min({w / 2, h / 2, r});
    rect(fb, x + rr, y, w - 2 * rr, h, c);
    rect(fb, x, y + rr, rr, h - 2 * rr, c);
    rect(fb, x + w - rr, y + rr, rr, h - 2 * rr, c);
    const uint32_t a = c >> 24;
    // With rr below 1 there are no corner squares, and the three bands already cover the whole
    // rectangle.
    if (a == 0 || rr < 1) return;
    for (int i = 0; i < rr; ++i)
        for (int j = 0; j < rr; ++j) {
            const int dx = rr - j, dy = rr - i;
            // dx and dy measure from the circle centre at (rr, rr) inside the corner square. For
            // rr = 3 the outermost pixel (j = 0, i = 0) has 9 + 9 = 18 > 9 and is skipped. For rr
            // = 1 the single corner pixel has 2 > 1, so even radius 1 cuts the corners.
            if (dx * dx + dy * dy > rr * rr) continue;
            // The same offset is mirrored into all four corners, so the shape stays symmetric for
            // odd and even sizes.
            blend(fb, x + j, y + i, c, a);
            blend(fb, x + w - 1 - j, y + i, c, a);
            blend(fb, x + j, y + h - 1 - i, c, a);
            blend(fb, x + w - 1 - j, y + h - 1 - i, c, a);
        }
}

// Reference outline of thickness t, drawn as t nested one-pixel rounded outlines. Layer k is inset
// by k on every side, so its width and height shrink by 2k and its radius by k.
void stroke(Framebuffer& fb, int x, int y, int w, int h, int r, int t, uint32_t c) {
    const uint32_t a = c >> 24;
    if (a == 0) return;
    for (int k = 0; k < t; ++k) {
        const int wk = w - 2 * k, hk = h - 2 * k;
        // The layer radius is clamped like the fill's. A 30×30 outline with r = 8 has rk = 8 at k
        // = 0 and rk = 7 at k = 1.
        const int rk = std::min({wk / 2, hk / 2, r - k});
        // The four straight edges leave out the rk-long spans at each end, which the corner arcs
        // below draw instead.
        rect(fb, x + k + rk, y + k, wk - 2 * rk, 1, c);
        rect(fb, x + k + rk, y + k + hk - 1, wk - 2 * rk, 1, c);
        rect(fb, x + k, y + k + rk, 1, hk - 2 * rk, c);
        rect(fb, x + k + wk - 1, y + k + rk, 1, hk - 2 * rk, c);
        if (rk < 1) continue;
        for (int i = 0; i < rk; ++i)
            for (int j = 0; j < rk; ++j) {
                const int dx = rk - j, dy = rk - i, d2 = dx * dx + dy * dy;
                // Only pixels whose squared distance lies in ((rk−2)², rk²] belong to the arc, a
                // band about two pixels wide; for rk = 8 that is 36 < d2 ≤ 64. Bands of
                // neighbouring layers can overlap, so with a translucent colour some corner pixels
                // are blended twice.
                if (!((rk - 2) * (rk - 2) < d2 && d2 <= rk * rk)) continue;
                blend(fb, x + k + j, y + k + i, c, a);
                blend(fb, x + w - 1 - k - j, y + k + i, c, a);
                blend(fb, x + k + j, y + h - 1 - k - i, c, a);
                blend(fb, x + w - 1 - k - j, y + h - 1 - k - i, c, a);
            }
    }
}

// Reference filled circle, drawn as one horizontal span per row. Each span's half width is
// floor(sqrt(r² − dy²)), computed in float, and a radius below 1 draws nothing.
void circle(Framebuffer& fb, int cx, int cy, int r, uint32_t c) {
    if (r < 1) return;
    for (int dy = -r; dy <= r; ++dy) {
        // For r = 1 the rows have half widths 0, 1, 0, giving spans of 1, 3 and 1 pixels: 5 in
        // all.
        const int half = static_cast<int>(std::sqrt(static_cast<float>(r * r - dy * dy)));
        // Alpha is the colour's top byte, and unlike the rectangle there is no early return for
        // alpha 0.
        for (int dx = -half; dx <= half; ++dx) blend(fb, cx + dx, cy + dy, c, c >> 24);
    }
}

// Reference ring: walks the same spans as the circle but keeps only pixels whose squared distance
// is at least inner².
void ring(Framebuffer& fb, int cx, int cy, int r, int t, uint32_t c) {
    if (r < 1) return;
    // inner = r − t, never below 0, so t ≥ r fills the whole disc. For r = 9, t = 2, inner is 7
    // and 49 ≤ d2 ≤ 81. With t = 0 only pixels at exactly distance r remain.
    const int inner = std::max(0, r - t);
    for (int dy = -r; dy <= r; ++dy) {
        const int half = static_cast<int>(std::sqrt(static_cast<float>(r * r - dy * dy)));
        for (int dx = -half; dx <= half; ++dx) {
            const int d2 = dx * dx + dy * dy;
            if (inner * inner <= d2 && d2 <= r * r) blend(fb, cx + dx, cy + dy, c, c >> 24);
        }
    }
}

// Reference image draw: nearest-neighbour scaling of im to w×h at (x, y), clipped to the canvas.
// Corners of radius r are cut, and each source pixel is blended with its own alpha.
void image(Framebuffer& fb, const ImageView& im, int x, int y, int w, int h, int r) {
    if (im.width == 0 || im.height == 0) return;
    // Scale factors are source pixels per destination pixel. Downscaling 240 to 48 gives 5, so
    // destination column j reads source column 5j. Upscaling 240 to 300 gives 0.8, so columns 0
    // and 1 both read source column 0.
    const float sx = static_cast<float>(im.width) / static_cast<float>(w);
    const float sy = static_cast<float>(im.height) / static_cast<float>(h);
    for (int i = 0; i < h; ++i) {
        // Rows outside the canvas are skipped before any source index is computed, and columns are
        // skipped the same way below.
        if (y + i < 0 || y + i >= static_cast<int>(fb.height)) continue;
        // Truncation plus the clamp to height − 1 keeps the source row inside the image even when
        // the float product lands on the edge.
        const int si = std::min(im.height - 1, static_cast<int>(sy * static_cast<float>(i)));
        for (int j = 0; j < w; ++j) {
            if (x + j < 0 || x + j >= static_cast<int>(fb.width)) continue;
            int dx = 0, dy = 0;
            bool has_dx = false, has_dy = false;
            // dx and dy are distances into the corner zone, counted so the outermost column or row
            // has r. On the right, j = w − 1 gives dx = r. Example r = 8: pixel (0, 0) has 64 + 64
            // > 64 and is cut.
            if (j < r) dx = r - j, has_dx = true;
            else if (j >= w - r) dx = j - (w - r - 1), has_dx = true;
            if (i < r) dy = r - i, has_dy = true;
            else if (i >= h - r) dy = i - (h - r - 1), has_dy = true;
            // Only pixels in both a corner column zone and a corner row zone can be cut; edges
            // between corners are always drawn.
            if (has_dx && has_dy && dx * dx + dy * dy > r * r) continue;
            const int sj = std::min(im.width - 1, static_cast<int>(sx * static_cast<float>(j)));
            const uint8_t* p = im.rgba + (static_cast<size_t>(si) * static_cast<size_t>(im.width) + static_cast<size_t>(sj)) * 4;
            const uint32_t rgb = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            // Fully transparent source pixels leave the canvas as it is, including its alpha byte,
            // which a blend with a = 0 would set to 0xFF.
            if (p[3] == 0) continue;
            blend(fb, x + j, y + i, rgb, p[3]);
        }
    }
}

// Reference backdrop: clears the whole buffer to one fixed opaque colour. If an image larger than
// 4×4 is given, it then draws ten translucent concentric circles tinted by a colour sampled from
// that image.
void backdrop(Framebuffer& fb, const ImageView* im, int W, int H) {
    std::fill(fb.buffer.begin(), fb.buffer.end(), 0xFF080B10);
    // With no image, or an image with either side of 4 or smaller, only the clear colour remains.
    if (im == nullptr || im->width <= 4 || im->height <= 4) return;
    const auto px = [&](int x, int y) { return im->rgba + (static_cast<size_t>(y) * static_cast<size_t>(im->width) + static_cast<size_t>(x)) * 4; };
    // Three samples: a quarter across and a quarter down, three quarters across and a quarter
    // down, and the centre.
    const uint8_t* p[3] = {px(im->width / 4, im->height / 4), px(3 * im->width / 4, im->height / 4), px(im->width / 2, im->height / 2)};
    uint32_t glow = 0;
    // Each channel is the truncated mean of the three samples. Byte ch of a pixel goes to bit 16 −
    // 8·ch, so the first byte becomes red.
    for (int ch = 0; ch < 3; ++ch) glow |= ((uint32_t{p[0][ch]} + p[1][ch] + p[2][ch]) / 3) << (16 - 8 * ch);
    // Circle i has radius 50 + 30i and alpha 29 − 3i, ranging from radius 50 at alpha 29 to radius
    // 320 at alpha 2, all centred at (W/4, H/2). Every circle covers the centre, and pixels
    // farther than 320 from it keep the clear colour.
    for (int i = 0; i < 10; ++i) circle(fb, W / 4, H / 2, 50 + 30 * i, (static_cast<uint32_t>(29 - 3 * i) << 24) | glow);
}

}  // namespace ref

// Canvas with a varied background so that blends show.
std::unique_ptr<Framebuffer> patterned(int w, int h) {
    // Each pixel gets an opaque colour from a multiplicative hash of its index. Neighbouring
    // pixels therefore differ, so a wrong blend or a stray write changes the buffer.
    auto fb = make_canvas(w, h);
    for (size_t i = 0; i < fb->buffer.size(); ++i) fb->buffer[i] = 0xFF000000 | static_cast<uint32_t>(i * 2654435761u >> 8);
    return fb;
}

// Builds source RGBA bytes for the image tests; colour bytes follow i·37 + i/7, truncated to a
// byte.
std::vector<uint8_t> test_image(int w, int h, bool vary_alpha) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + i / 7);
    for (size_t i = 3; i < px.size(); i += 4) {
        const size_t n = i / 4;
        // With vary_alpha, pixel n has alpha 0 when n % 3 == 0, 255 when n % 3 == 1, and the low
        // byte of 13n otherwise. Skipped, opaque and partial pixels thus sit side by side; without
        // vary_alpha every pixel is opaque.
        px[i] = vary_alpha ? static_cast<uint8_t>(n % 3 == 0 ? 0 : (n % 3 == 1 ? 255 : n * 13)) : 255;
    }
    return px;
}

TEST(Blend, RedAt128OverBlue) {
    // Arguments are destination, colour, alpha. The colour's own top byte is 0 here, yet the
    // result is opaque.
    EXPECT_EQ(blend_color(0xFF0000FF, 0x00FF0000, 128), 0xFF80007Fu);
    auto fb = make_canvas(2, 2, 0xFF0000FF);
    blend_pixel(Canvas(*fb), 1, 1, 0xFFFF0000, 128);
    EXPECT_EQ(pixel_at(*fb, 1, 1), 0xFF80007Fu);
    // The neighbouring pixel must be untouched.
    EXPECT_EQ(pixel_at(*fb, 0, 0), 0xFF0000FFu);
}

TEST(Blend, DivisionTruncatesForEverySum) {
    // 255·255 is the largest value c·a + d·(255 − a) can reach with every input at most 255, so
    // this covers every per-channel sum of the blend formula.
    for (uint32_t x = 0; x <= 255 * 255; ++x) ASSERT_EQ(div255(x), x / 255) << x;
}

// Plain per-channel formula, the same as ref::blend without clipping. It ignores both inputs' top
// bytes and returns an opaque pixel.
uint32_t naive_blend(uint32_t d, uint32_t c, uint32_t a) {
    uint32_t out = 0xFF000000;
    for (int shift : {16, 8, 0}) out |= ((((c >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a)) / 255) << shift;
    return out;
}

TEST(Blend, PackedChannelsMatchThePlainRuleForEveryValue) {
    for (uint32_t a = 0; a <= 255; ++a)
        for (uint32_t c = 0; c <= 255; ++c)
            for (uint32_t d = 0; d <= 255; ++d) {
                // The three channels of colour and of destination move in different directions, so
                // a channel mix-up in packed arithmetic would show. The loops make 256³, about
                // 16.8 million, checks.
                const uint32_t colour = (c << 16) | ((255 - c) << 8) | ((c * 7) & 0xFF);
                const uint32_t dst = 0xFF000000 | ((255 - d) << 16) | (d << 8) | ((d * 13) & 0xFF);
                ASSERT_EQ(blend_color(dst, colour, a), naive_blend(dst, colour, a)) << a << " " << c << " " << d;
            }
}

TEST(Blend, VectorRunsMatchThePlainRuleForEveryAlpha) {
    std::vector<uint32_t> base(259);
    // Destination alpha bytes vary with k and are ignored by the expected value. 259 is odd, so a
    // tail remains after any grouping by a power of two.
    for (uint32_t k = 0; k < base.size(); ++k) base[k] = ((k & 0xFF) << 16) | ((255 - (k & 0xFF)) << 8) | ((k * 7) & 0xFF) | (k << 24);
    // Flat stretches, so that repeated groups of pixels take the reuse path.
    for (uint32_t k = 100; k < 180; ++k) base[k] = 0xFF123456;
    for (uint32_t k = 200; k < 230; ++k) base[k] = k % 2 ? 0xFF0A0B0C : 0xFFF0E0D0;
    // The colours' top bytes differ, yet the expected pixels ignore them, so both runs must take
    // alpha only from a.
    for (uint32_t colour : {0x00000000u, 0xFFFFFFFFu, 0x1280FF01u, 0xAB5A3C96u}) {
        for (uint32_t a = 1; a <= 254; ++a) {
            // fast and portable start as identical copies, so both entry points are held to the
            // same expected output.
            std::vector<uint32_t> expected = base, fast = base, portable = base;
            for (auto& p : expected) p = naive_blend(p, colour, a);
            blend_run(fast.data(), fast.size(), colour, a);
            blend_run_portable(portable.data(), portable.size(), colour, a);
            ASSERT_EQ(fast, expected) << std::hex << colour << " a=" << std::dec << a;
            ASSERT_EQ(portable, expected) << std::hex << colour << " a=" << std::dec << a;
        }
    }
}

TEST(Blend, CoverageRunsUseEachBytesAlphaAndLeaveZeroCoverageUntouched) {
    std::vector<uint8_t> coverage(263);
    std::vector<uint32_t> base(coverage.size());
    for (size_t k = 0; k < coverage.size(); ++k) {
        // Coverage is 0 on every fifth pixel, 255 on the other multiples of 7, and the low byte of
        // 31k elsewhere.
        coverage[k] = static_cast<uint8_t>(k % 5 == 0 ? 0 : (k % 7 == 0 ? 255 : k * 31));
        // Destination alpha is 0 on every third pixel, so a write that carried the old alpha
        // through would show.
        base[k] = (static_cast<uint32_t>(k * 0x9E3779B9u) & 0x00FFFFFF) | (k % 3 == 0 ? 0x00000000u : 0xFF000000u);
    }
    for (uint32_t colour : {0xFF00E5FFu, 0x38FFFFFFu, 0x00102030u}) {
        // Starting at 1 or 3 shifts both pointers off the buffer's start, and pixels before start
        // must stay untouched.
        for (size_t start : {0u, 1u, 3u}) {
            std::vector<uint32_t> expected = base, fast = base, portable = base;
            for (size_t k = start; k < base.size(); ++k) {
                const uint32_t v = coverage[k];
                // Full coverage writes the colour made opaque, and partial coverage blends with
                // the coverage byte as alpha. The colour's own top byte, 0x38 or 0x00 here, plays
                // no part.
                if (v != 0) expected[k] = v == 255 ? (0xFF000000 | colour) : naive_blend(base[k], colour, v);
            }
            blend_coverage_run(fast.data() + start, coverage.data() + start, base.size() - start, colour);
            blend_coverage_run_portable(portable.data() + start, coverage.data() + start, base.size() - start, colour);
            EXPECT_EQ(fast, expected);
            EXPECT_EQ(portable, expected);
        }
    }
}

TEST(Blend, AlphaZeroAndOpaqueAndClipping) {
    // The canvas has alpha 0, which shows whether a blend at alpha 0 changes the alpha byte.
    auto fb = make_canvas(3, 3, 0x00123456);
    blend_pixel(Canvas(*fb), 1, 1, 0xFFABCDEF, 0);
    // Alpha 0 leaves the pixel unchanged, top byte included.
    EXPECT_EQ(pixel_at(*fb, 1, 1), 0x00123456u);
    blend_pixel(Canvas(*fb), 1, 1, 0x00ABCDEF, 255);
    // Alpha 255 writes the colour made opaque, even though its own top byte is 0.
    EXPECT_EQ(pixel_at(*fb, 1, 1), 0xFFABCDEFu);
    // Each point is one pixel past an edge, and none of them may land anywhere in the buffer.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {3, 0}, {0, 3}}) blend_pixel(Canvas(*fb), x, y, 0xFFFFFFFF, 255);
    EXPECT_EQ(std::count(fb->buffer.begin(), fb->buffer.end(), 0xFFFFFFFFu), 0);
}

TEST(Blend, RunsMatchThePixelRuleForAnyLengthAndAlpha) {
    for (uint32_t a : {1u, 34u, 128u, 200u, 254u}) {
        for (size_t n : {1u, 3u, 4u, 5u, 17u}) {
            std::vector<uint32_t> run(n), expected(n);
            // Destination alpha bytes are left varied here. Lengths 1 to 17 cover runs shorter
            // than, equal to and just past small groupings of pixels.
            for (size_t i = 0; i < n; ++i) run[i] = expected[i] = 0x00000000u | static_cast<uint32_t>(i * 0x9E3779B9u);
            for (auto& d : expected) d = blend_color(d, 0x11C07F03, a);
            blend_run(run.data(), n, 0x11C07F03, a);
            EXPECT_EQ(run, expected) << "a=" << a << " n=" << n;
        }
    }
}

struct RectCase {
    int x, y, w, h;
    uint32_t c;
};

TEST(FillRect, MatchesReferenceIncludingClippingAndEmpty) {
    // Cases cover a rectangle partly off the top-left, zero width, negative height, zero alpha and
    // the whole canvas. They also cover one row overhanging both sides and one rectangle starting
    // just past the right edge.
    const RectCase cases[] = {
        {2, 3, 5, 4, 0xFF112233}, {-3, -2, 6, 5, 0x80FF0000}, {10, 10, 40, 40, 0x40FFFFFF},
        {3, 3, 0, 5, 0xFFFFFFFF}, {3, 3, 5, -1, 0xFFFFFFFF}, {1, 1, 5, 5, 0x00FFFFFF}, {0, 0, 16, 12, 0xDD080B10},
        {-100, 5, 1000, 1, 0x7F00FF00}, {16, 0, 5, 5, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        auto got = patterned(16, 12);
        auto want = patterned(16, 12);
        fill_rect(Canvas(*got), c.x, c.y, c.w, c.h, c.c);
        ref::rect(*want, c.x, c.y, c.w, c.h, c.c);
        EXPECT_EQ(got->buffer, want->buffer) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    // An opaque fill overhanging the right and bottom edges of a 4×4 canvas. Pixels inside turn
    // white, while pixels left of the rectangle keep the canvas colour.
    auto fb = make_canvas(4, 4);
    fill_rect(Canvas(*fb), 2, 2, 10, 10, 0xFFFFFFFF);
    EXPECT_EQ(pixel_at(*fb, 3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(pixel_at(*fb, 1, 3), 0xFF000000u);
}

struct RoundCase {
    int x, y, w, h, r, t;
    uint32_t c;
};

// t is used only by the outline test. The cases cover r = 0, a radius beyond half the size,
// partial clipping, a 1×1 and a 9×2 box, zero width, negative height and zero alpha.
const RoundCase kRoundCases[] = {
    {2, 2, 30, 20, 6, 1, 0xFF00E5FF},   {2, 2, 30, 20, 6, 2, 0x6600E5FF}, {1, 1, 30, 20, 0, 1, 0x80FFFFFF},
    {3, 3, 20, 10, 99, 2, 0x55FF8800},  {-5, -4, 25, 18, 8, 3, 0xAA102030}, {10, 8, 7, 7, 3, 1, 0xFFFFFFFF},
    {4, 4, 1, 1, 5, 1, 0xFFFFFFFF},     {4, 4, 9, 2, 1, 1, 0x33FFFFFF},   {20, 15, 30, 30, 16, 2, 0x2500E5FF},
    {0, 0, 40, 30, 20, 2, 0xFF00E5FF},  {5, 5, 0, 10, 4, 1, 0xFFFFFFFF},  {5, 5, 10, -3, 4, 1, 0xFFFFFFFF},
    {6, 6, 26, 12, 13, 1, 0x3300E5FF},  {2, 2, 30, 20, 6, 2, 0x00FFFFFF},
};

TEST(FillRoundedRect, MatchesReference) {
    for (const auto& c : kRoundCases) {
        auto got = patterned(40, 30);
        auto want = patterned(40, 30);
        fill_rounded_rect(Canvas(*got), c.x, c.y, c.w, c.h, c.r, c.c);
        ref::rounded(*want, c.x, c.y, c.w, c.h, c.r, c.c);
        EXPECT_EQ(got->buffer, want->buffer) << c.x << "," << c.y << " " << c.w << "x" << c.h << " r" << c.r;
    }
}

TEST(FillRoundedRect, RadiusZeroEqualsRectAndOversizedEqualsClamped) {
    auto a = patterned(20, 20), b = patterned(20, 20);
    // Radius 0 must give a plain rectangle.
    fill_rounded_rect(Canvas(*a), 2, 3, 10, 8, 0, 0x80123456);
    fill_rect(Canvas(*b), 2, 3, 10, 8, 0x80123456);
    EXPECT_EQ(a->buffer, b->buffer);
    auto c = patterned(20, 20), d = patterned(20, 20);
    // r = 50 clamps to min(10/2, 8/2) = 4.
    fill_rounded_rect(Canvas(*c), 2, 3, 10, 8, 50, 0x80123456);
    fill_rounded_rect(Canvas(*d), 2, 3, 10, 8, 4, 0x80123456);
    EXPECT_EQ(c->buffer, d->buffer);
}

TEST(FillRoundedRect, TranslucentFillBlendsEachPixelOnceAndCutsCorners) {
    // Half-transparent white over black: one blend gives 255·128/255 = 128 per channel,
    // 0xFF808080. A second blend would give (255·128 + 128·127)/255 = 191, so only black and
    // 0xFF808080 may appear.
    auto fb = make_canvas(12, 12, 0xFF000000);
    fill_rounded_rect(Canvas(*fb), 1, 1, 10, 10, 3, 0x80FFFFFF);
    for (int y = 1; y <= 10; ++y)
        for (int x = 1; x <= 10; ++x) {
            const uint32_t p = pixel_at(*fb, x, y);
            EXPECT_TRUE(p == 0xFF000000u || p == 0xFF808080u) << x << "," << y << " " << std::hex << p;
        }
    EXPECT_EQ(pixel_at(*fb, 1, 1), 0xFF000000u);   // the corner pixel itself is left out
    // The centre pixel is blended once.
    EXPECT_EQ(pixel_at(*fb, 5, 5), 0xFF808080u);
    auto one = make_canvas(4, 4);
    fill_rounded_rect(Canvas(*one), 0, 0, 4, 4, 1, 0xFFFFFFFF);
    EXPECT_EQ(pixel_at(*one, 0, 0), 0xFF000000u);  // r' = 1 still cuts the four corners
    EXPECT_EQ(pixel_at(*one, 3, 3), 0xFF000000u);
    EXPECT_EQ(pixel_at(*one, 1, 0), 0xFFFFFFFFu);
}

TEST(StrokeRoundedRect, MatchesReference) {
    for (const auto& c : kRoundCases) {
        auto got = patterned(40, 30);
        auto want = patterned(40, 30);
        stroke_rounded_rect(Canvas(*got), c.x, c.y, c.w, c.h, c.r, c.t, c.c);
        ref::stroke(*want, c.x, c.y, c.w, c.h, c.r, c.t, c.c);
        EXPECT_EQ(got->buffer, want->buffer) << c.x << "," << c.y << " " << c.w << "x" << c.h << " r" << c.r << " t" << c.t;
    }
}

TEST(StrokeRoundedRect, TwoPixelTranslucentOutlineBlendsSomeCornerPixelsTwice) {
    // Layer 0 has rk = min(15, 15, 8) = 8 and layer 1 has rk = 7, so their arc bands lie one pixel
    // apart and can share pixels.
    auto fb = make_canvas(30, 30, 0xFF000000);
    stroke_rounded_rect(Canvas(*fb), 0, 0, 30, 30, 8, 2, 0x80FFFFFF);
    // By the blend formula, once is 128 per channel and twice is 191 per channel.
    const uint32_t once = blend_color(0xFF000000, 0xFFFFFF, 0x80);
    const uint32_t twice = blend_color(once, 0xFFFFFF, 0x80);
    EXPECT_EQ(pixel_at(*fb, 15, 0), once);   // edges: once
    EXPECT_EQ(pixel_at(*fb, 15, 1), once);
    // Row 2 lies inside the two-pixel outline and stays black.
    EXPECT_EQ(pixel_at(*fb, 15, 2), 0xFF000000u);
    int doubled = 0;
    for (uint32_t p : fb->buffer) doubled += p == twice;
    EXPECT_GT(doubled, 0);
    // Only the top-left corner region is checked for values other than black, once and twice.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint32_t p = pixel_at(*fb, x, y);
            EXPECT_TRUE(p == 0xFF000000u || p == once || p == twice);
        }
}

TEST(Circles, FillCircleAndRingMatchReference) {
    struct C { int cx, cy, r, t; uint32_t c; };
    // Cases cover a centre off the canvas, r = 0 (nothing drawn), t = r and t > r (the ring fills
    // the whole disc), and r = 1. They also cover t = 0 (only pixels exactly at distance r) and a
    // large ring clipped at the bottom-right.
    const C cases[] = {{20, 15, 9, 2, 0x4400E5FF}, {20, 15, 5, 1, 0xFFFFFFFF}, {-3, 2, 12, 3, 0x80FF0000},
                       {20, 15, 0, 1, 0xFFFFFFFF}, {35, 28, 20, 20, 0x1AFFFFFF}, {20, 15, 7, 30, 0xFF00E5FF},
                       {20, 15, 1, 1, 0xFFFFFFFF}, {20, 15, 14, 0, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        auto got = patterned(40, 30), want = patterned(40, 30);
        fill_circle(Canvas(*got), c.cx, c.cy, c.r, c.c);
        ref::circle(*want, c.cx, c.cy, c.r, c.c);
        EXPECT_EQ(got->buffer, want->buffer) << "circle r" << c.r;
        auto got2 = patterned(40, 30), want2 = patterned(40, 30);
        draw_ring(Canvas(*got2), c.cx, c.cy, c.r, c.t, c.c);
        ref::ring(*want2, c.cx, c.cy, c.r, c.t, c.c);
        EXPECT_EQ(got2->buffer, want2->buffer) << "ring r" << c.r << " t" << c.t;
    }
    auto fb = make_canvas(11, 11);
    fill_circle(Canvas(*fb), 5, 5, 2, 0xFFFFFFFF);
    EXPECT_EQ(std::count(fb->buffer.begin(), fb->buffer.end(), 0xFFFFFFFFu), 13);  // rows of half width 1, 1, 2, 1, 1
}

TEST(DrawImage, IndexMappingDownAndUpScaled) {
    auto px = test_image(240, 240, false);
    const ImageView im{px.data(), 240, 240};
    auto fb = make_canvas(310, 310);
    // Radius 0, so no pixel is cut.
    draw_image(Canvas(*fb), im, 0, 0, 48, 48, 0);
    for (int i = 0; i < 48; i += 7)
        for (int j = 0; j < 48; j += 5) {
            // Destination (j, i) must equal source (5j, 5i), since the scale is exactly 5. The
            // source is opaque, so the pixel is its colour with alpha 0xFF.
            const uint8_t* s = px.data() + (static_cast<size_t>(5 * i) * 240 + static_cast<size_t>(5 * j)) * 4;
            EXPECT_EQ(pixel_at(*fb, j, i), 0xFF000000u | (uint32_t{s[0]} << 16) | (uint32_t{s[1]} << 8) | s[2]);
        }
    auto up = make_canvas(310, 310), up_ref = make_canvas(310, 310);
    draw_image(Canvas(*up), im, 5, 5, 300, 300, 0);
    ref::image(*up_ref, im, 5, 5, 300, 300, 0);
    EXPECT_EQ(up->buffer, up_ref->buffer);
    EXPECT_EQ(pixel_at(*up, 5, 5), pixel_at(*up, 6, 5));  // 0.8 source columns per pixel: repeats
}

// Placements of an image: corners, clipping on every side, sizes below and beyond the radius.
struct ImageCase { int x, y, w, h, r; };
// Besides corner and edge clipping, the cases cover a radius beyond both half sizes (33×17 with r
// = 40), zero width, and a 1100-wide box overhanging both sides.
constexpr ImageCase kImageCases[] = {{0, 0, 48, 48, 8},  {-10, -7, 60, 40, 12}, {30, 20, 50, 50, 16},
                                     {5, 5, 20, 10, 12}, {2, 3, 1, 1, 0},       {10, 10, 33, 17, 40},
                                     {0, 0, 0, 10, 2},   {-500, 3, 1100, 40, 8}};

TEST(DrawImage, MatchesReferenceWithCornersClippingAndAlpha) {
    auto px = test_image(240, 240, true);
    auto small = test_image(7, 5, true);
    for (const auto& c : kImageCases) {
        // The 7×5 image is scaled up with factors that are not whole numbers.
        for (const ImageView im : {ImageView{px.data(), 240, 240}, ImageView{small.data(), 7, 5}}) {
            auto got = patterned(64, 48), want = patterned(64, 48);
            draw_image(Canvas(*got), im, c.x, c.y, c.w, c.h, c.r);
            ref::image(*want, im, c.x, c.y, c.w, c.h, c.r);
            EXPECT_EQ(got->buffer, want->buffer) << c.x << "," << c.y << " " << c.w << "x" << c.h << " r" << c.r;
        }
    }
}

TEST(KeptImages, DrawExactlyLikeDrawImageFromTheFirstFrameOn) {
    auto translucent = test_image(240, 240, true);
    auto opaque = test_image(240, 240, false);
    for (const auto& c : kImageCases) {
        for (const auto* px : {&translucent, &opaque}) {
            const ImageView im{px->data(), 240, 240};
            auto want = patterned(64, 48);
            draw_image(Canvas(*want), im, c.x, c.y, c.w, c.h, c.r);
            auto got = patterned(64, 48);
            // Graphics wraps the framebuffer and holds kept_images, whose entries persist from one
            // frame to the next.
            auto g = std::make_unique<Graphics>(*got);
            for (int frame = 0; frame < 2; ++frame) {  // scaled, then drawn from what was kept
                // The same version number is used in both frames, so the second frame may reuse
                // what the first scaled.
                begin_kept_images(*g, 1);
                // Each frame starts from a fresh pattern, so its output is compared on its own and
                // not on top of the previous frame.
                got->buffer = patterned(64, 48)->buffer;
                draw_kept_image(*g, im, px, c.x, c.y, c.w, c.h, c.r);
                end_kept_images(*g);
                EXPECT_EQ(got->buffer, want->buffer) << c.x << "," << c.y << " " << c.w << "x" << c.h << " r" << c.r;
            }
        }
    }
}

TEST(KeptImages, ANewVersionRescalesAndUnusedImagesAreDropped) {
    auto px = test_image(240, 240, false);
    const ImageView im{px.data(), 240, 240};
    auto fb = patterned(64, 48);
    auto g = std::make_unique<Graphics>(*fb);
    begin_kept_images(*g, 1);
    draw_kept_image(*g, im, &px, 0, 0, 48, 48, 8);
    draw_kept_image(*g, im, &px, 0, 0, 30, 30, 8);
    end_kept_images(*g);
    // The same image at two sizes gives two entries.
    EXPECT_EQ(g->kept_images->entries.size(), 2u);

    // im still points into px, so after the in-place reverse it shows the new pixels, and the
    // version goes from 1 to 2.
    std::reverse(px.begin(), px.end());  // the owner changes the image and its version
    fb->buffer = patterned(64, 48)->buffer;
    begin_kept_images(*g, 2);
    draw_kept_image(*g, im, &px, 0, 0, 48, 48, 8);
    end_kept_images(*g);
    auto want = patterned(64, 48);
    // The expected picture is drawn from the reversed pixels, so matching it shows the old scaled
    // copy was not reused.
    draw_image(Canvas(*want), im, 0, 0, 48, 48, 8);
    EXPECT_EQ(fb->buffer, want->buffer);
    EXPECT_EQ(g->kept_images->entries.size(), 1u);  // the 30 x 30 one was not drawn in that frame

    begin_kept_images(*g, 2);
    end_kept_images(*g);
    // A frame that draws nothing leaves no entries.
    EXPECT_TRUE(g->kept_images->entries.empty());
}

// Every kind of drawing, for the tests of the covered rectangle and of the clip.
std::vector<std::pair<const char*, std::function<void(Graphics&)>>> every_drawing(const std::vector<uint8_t>& px) {
    // Each entry pairs a name with a lambda that draws on a Graphics. "kept image" captures px by
    // reference, so px must outlive the returned list; the other image entries hold the view by
    // value. The text entries use non-ASCII letters.
    const ImageView im{px.data(), 240, 240};
    return {
        {"rect", [](Graphics& g) { fill_rect(g.canvas, 3, 2, 90, 60, 0x9933AA55); }},
        {"whole rows", [](Graphics& g) { fill_rect(g.canvas, 0, 0, 96, 64, 0xDD080B10); }},
        {"rounded", [](Graphics& g) { fill_rounded_rect(g.canvas, 5, 4, 80, 50, 12, 0xFF141A24); }},
        {"outline", [](Graphics& g) { stroke_rounded_rect(g.canvas, 5, 4, 80, 50, 12, 2, 0x6600E5FF); }},
        {"circle", [](Graphics& g) { fill_circle(g.canvas, 40, 30, 28, 0x4400E5FF); }},
        {"ring", [](Graphics& g) { draw_ring(g.canvas, 40, 30, 28, 3, 0xFF2A2D35); }},
        {"groove", [](Graphics& g) { draw_ring(g.canvas, 40, 30, 25, 1, 0x1AFFFFFF); }},
        {"big circle", [](Graphics& g) { fill_circle(g.canvas, 70, 60, 45, 0x4400E5FF); }},
        {"text", [](Graphics& g) { draw_text(g, "Nơi này có anh", 2, 40, 0xFFFFFFFF, 22); }},
        {"ellipsized", [](Graphics& g) { draw_text_ellipsized(g, "Nơi này có anh mãi mãi", 2, 40, 70, 0xFFFFFFFF, 17); }},
        {"split text", [](Graphics& g) { draw_text_split(g, "Nơi này có anh", 2, 40, 37, 0xFF00E5FF, 0xFFFFFFFF, 22); }},
        {"kept image", [&px, im](Graphics& g) { draw_kept_image(g, im, &px, 4, 3, 70, 55, 12); }},
        {"image", [im](Graphics& g) { draw_image(g.canvas, im, 4, 3, 70, 55, 12); }},
        {"backdrop", [im](Graphics& g) { draw_backdrop_with_overlay(g.canvas, &im, 96, 64, 0xCC090C12); }},
        {"pixel", [](Graphics& g) { blend_pixel(g.canvas, 30, 20, 0xFF123456, 128); }},
        {"visualizer", [](Graphics& g) { draw_visualizer(g.canvas, 2, 5, 90, 50, 12, 77, true); }},
    };
}

TEST(CoveredRect, PrimitivesDrawEveryPixelOutsideItAsWithoutIt) {
    auto px = test_image(240, 240, true);
    // Pixels inside covered may differ, but every pixel outside it must match a draw made without
    // it.
    const CanvasRect covered{20, 15, 70, 45};
    for (const auto& [name, draw] : every_drawing(px)) {
        if (std::string_view(name) == "backdrop" || std::string_view(name) == "image" ||
            std::string_view(name) == "pixel") continue;  // these paint what they are given
        auto with = patterned(96, 64), without = patterned(96, 64);
        auto g_with = std::make_unique<Graphics>(*with);
        auto g_without = std::make_unique<Graphics>(*without);
        // Only the first canvas gets the covered rectangle.
        g_with->canvas.covered = covered;
        draw(*g_with);
        draw(*g_without);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) {
                // Uses the same row test and half-open column range x0 ≤ x < x1 as the clip tests.
                if (covered.contains_row(y) && x >= covered.x0 && x < covered.x1) continue;
                ASSERT_EQ(pixel_at(*with, x, y), pixel_at(*without, x, y)) << name << " at " << x << "," << y;
            }
    }
}

TEST(ClipRect, DrawingChangesOnlyThePixelsInsideItAndThoseAsWithoutIt) {
    auto px = test_image(240, 240, true);
    // Bands beside a round shape's centre, inside its hole and along its edge too.
    const CanvasRect clips[] = {{20, 15, 70, 45}, {0, 33, 96, 36}, {41, 0, 42, 64}, {50, 50, 50, 60},
                                {90, 60, 96, 64}, {55, 0, 60, 64},  {62, 5, 69, 60},  {0, 10, 18, 50},
                                {30, 0, 50, 8}};
    // For each drawing and clip, pixels inside the clip must equal the unclipped drawing. Pixels
    // outside must still equal the untouched pattern.
    for (const auto& [name, draw] : every_drawing(px)) {
        for (const CanvasRect& clip : clips) {
            // before is never drawn on; it holds the canvas as it was.
            auto clipped = patterned(96, 64), whole = patterned(96, 64), before = patterned(96, 64);
            auto g_clipped = std::make_unique<Graphics>(*clipped);
            auto g_whole = std::make_unique<Graphics>(*whole);
            // The clip is set before drawing and only on g_clipped.
            set_clip(g_clipped->canvas, clip);
            draw(*g_clipped);
            draw(*g_whole);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 96; ++x) {
                    const bool inside = clip.contains_row(y) && x >= clip.x0 && x < clip.x1;
                    ASSERT_EQ(pixel_at(*clipped, x, y), pixel_at(inside ? *whole : *before, x, y))
                        << name << " at " << x << "," << y << " clip " << clip.x0 << "," << clip.y0;
                }
        }
    }
}

TEST(DrawImage, AlphaZeroSourceLeavesCanvasAndEmptyImageDrawsNothing) {
    // Every colour byte is 0x7F but every alpha is 0.
    std::vector<uint8_t> clear(240 * 240 * 4, 0x7F);
    for (size_t i = 3; i < clear.size(); i += 4) clear[i] = 0;
    auto fb = patterned(50, 50), before = patterned(50, 50);
    draw_image(Canvas(*fb), ImageView{clear.data(), 240, 240}, 0, 0, 48, 48, 8);
    EXPECT_EQ(fb->buffer, before->buffer);
    // Width 0 makes the image empty.
    draw_image(Canvas(*fb), ImageView{clear.data(), 0, 240}, 0, 0, 48, 48, 8);
    EXPECT_EQ(fb->buffer, before->buffer);
}

TEST(DrawBackdrop, ClearsOnlyWithoutImageOrWithTinyImage) {
    // The 4×9 and 9×4 views each have one side of 4, which is too small for the glow.
    auto tiny = test_image(4, 9, false);
    const ImageView narrow{tiny.data(), 4, 9};
    const ImageView flat{tiny.data(), 9, 4};
    for (const ImageView* im : {static_cast<const ImageView*>(nullptr), &narrow, &flat}) {
        auto fb = patterned(64, 48);
        draw_backdrop(Canvas(*fb), im, 64, 48);
        // Every pattern pixel must be replaced by the clear colour.
        EXPECT_TRUE(std::all_of(fb->buffer.begin(), fb->buffer.end(), [](uint32_t p) { return p == 0xFF080B10u; }));
    }
}

TEST(DrawBackdrop, GlowMatchesTenBlendedCirclesAndOverlayMatchesAFullBlend) {
    auto px = test_image(240, 240, false);
    const ImageView im{px.data(), 240, 240};
    // 300×200 is smaller than the largest circle, so the circles' clipping is exercised too.
    for (auto [w, h] : {std::pair{1280, 720}, {1024, 768}, {300, 200}}) {
        auto got = patterned(w, h), want = patterned(w, h);
        draw_backdrop(Canvas(*got), &im, w, h);
        ref::backdrop(*want, &im, w, h);
        ASSERT_EQ(got->buffer, want->buffer) << w << "x" << h;
        // The overlay call repaints the backdrop on got, so want needs only the full-canvas
        // overlay rectangle blended over its existing backdrop.
        draw_backdrop_with_overlay(Canvas(*got), &im, w, h, 0xCC090C12);
        ref::rect(*want, 0, 0, w, h, 0xCC090C12);
        ASSERT_EQ(got->buffer, want->buffer) << w << "x" << h;
    }
    auto fb = make_canvas(1280, 720);
    draw_backdrop(Canvas(*fb), &im, 1280, 720);
    // (320, 360) is (W/4, H/2), the shared centre.
    EXPECT_NE(pixel_at(*fb, 320, 360), 0xFF080B10u);  // the centre is tinted by all ten
    // The top-right corner is more than 320 pixels from the centre.
    EXPECT_EQ(pixel_at(*fb, 1279, 0), 0xFF080B10u);
}

TEST(DrawBackdrop, ClippedGlowEqualsTheWholeOneInsideTheClip) {
    auto px = test_image(240, 240, false);
    const ImageView im{px.data(), 240, 240};
    auto whole = patterned(1280, 720);
    draw_backdrop_with_overlay(Canvas(*whole), &im, 1280, 720, 0xCC090C12);
    // Across the glow's edge, beside and inside its inner circles, and whole rows through it.
    const CanvasRect clips[] = {{300, 0, 340, 720}, {500, 100, 700, 300}, {0, 350, 1280, 370},
                                {620, 30, 660, 60},  {0, 0, 100, 720},    {330, 340, 350, 380}};
    for (const CanvasRect& clip : clips) {
        auto clipped = patterned(1280, 720), before = patterned(1280, 720);
        // The clip is set on a separate Canvas object rather than through Graphics.
        Canvas canvas(*clipped);
        set_clip(canvas, clip);
        draw_backdrop_with_overlay(canvas, &im, 1280, 720, 0xCC090C12);
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                const bool inside = clip.contains_row(y) && x >= clip.x0 && x < clip.x1;
                ASSERT_EQ(pixel_at(*clipped, x, y), pixel_at(inside ? *whole : *before, x, y))
                    << x << "," << y << " clip " << clip.x0 << "," << clip.y0;
            }
    }
}

TEST(DrawProgressBar, StubAtZeroKnobAndClamping) {
    for (float f : {0.0f, -0.5f}) {
        auto got = make_canvas(120, 30), want = make_canvas(120, 30);
        // Progress 0 and a negative value draw the same. The expected picture is a track with
        // radius h/2 = 4 and an h-wide filled stub, plus a translucent glow of radius 9 and a
        // white knob of radius 5, both centred at (x, y + h/2).
        draw_progress_bar(Canvas(*got), 10, 10, 100, 8, f);
        ref::rounded(*want, 10, 10, 100, 8, 4, 0xFF1E2838);
        ref::rounded(*want, 10, 10, 8, 8, 4, 0xFF00E5FF);
        ref::circle(*want, 10, 14, 9, 0x4400E5FF);
        ref::circle(*want, 10, 14, 5, 0xFFFFFFFF);
        EXPECT_EQ(got->buffer, want->buffer) << f;
    }
    auto over = make_canvas(120, 30), full = make_canvas(120, 30);
    // Progress above 1 clamps to 1.
    draw_progress_bar(Canvas(*over), 10, 10, 100, 8, 3.5f);
    draw_progress_bar(Canvas(*full), 10, 10, 100, 8, 1.0f);
    EXPECT_EQ(over->buffer, full->buffer);
    EXPECT_EQ(pixel_at(*full, 110, 14), 0xFFFFFFFFu);  // knob at x + w
    auto half = make_canvas(120, 30);
    draw_progress_bar(Canvas(*half), 10, 10, 100, 8, 0.5f);
    // At 0.5 the fill covers half the track, so x = 40 has the fill colour and x = 90 still has
    // the track colour.
    EXPECT_EQ(pixel_at(*half, 40, 11), 0xFF00E5FFu);
    EXPECT_EQ(pixel_at(*half, 90, 11), 0xFF1E2838u);
}

TEST(DrawEqIcon, BarHeightsAndWrappingFrameCounter) {
    struct C { uint32_t frame; int h; int heights[4]; };
    // frame 0: v = 0, 30, 60, 20 -> trunc(v / 100 * 16 + 4) = 4, 8, 13, 7.
    // frame 0xFFFFFFFF wraps: 7f = 4294967289 (89), 11f + 30 = 19, 13f + 60 = 47, 9f + 20 = 11.
    // h = 2: every bar is at least 3 high.
    const C cases[] = {{0, 16, {4, 8, 13, 7}}, {0xFFFFFFFFu, 16, {16, 7, 11, 5}}, {10, 16, {15, 10, 16, 5}},
                       {0xFFFFFFF0u, 24, {24, 16, 15, 21}}, {5, 2, {3, 3, 3, 3}}};
    for (const auto& c : cases) {
        auto got = make_canvas(40, 40), want = make_canvas(40, 40);
        draw_eq_icon(Canvas(*got), 5, 5, c.h, c.frame);
        // Bars sit 7 pixels apart, 4 wide, bottom-aligned at y + h with radius 2.
        for (int k = 0; k < 4; ++k) ref::rounded(*want, 5 + 7 * k, 5 + c.h - c.heights[k], 4, c.heights[k], 2, 0xFF00E5FF);
        EXPECT_EQ(got->buffer, want->buffer) << c.frame;
    }
}

TEST(DrawVisualizer, NothingForNoWidthAndBarsNeverNarrowerThanThree) {
    auto fb = patterned(100, 60), before = patterned(100, 60);
    // Width 0 draws nothing.
    draw_visualizer(Canvas(*fb), 5, 5, 0, 40, 16, 7, true);
    EXPECT_EQ(fb->buffer, before->buffer);
    // 20 bars into 30 pixels: each bar 3 wide, 6 apart.
    auto idle = make_canvas(200, 60), want = make_canvas(200, 60);
    draw_visualizer(Canvas(*idle), 5, 5, 30, 40, 20, 7, false);
    // bw = max((30 + 3 − 3·20) / 20, 3) = max(−1, 3) = 3, so bars start 6 apart. Idle bars are 4
    // high, so they start at y + h − 4 = 41.
    for (int i = 0; i < 20; ++i) ref::rounded(*want, 5 + 6 * i, 41, 3, 4, 2, 0xFF0099AA);
    EXPECT_EQ(idle->buffer, want->buffer);
}

TEST(DrawVisualizer, PlayingBarsFollowTheWaveFormula) {
    auto got = make_canvas(400, 100), want = make_canvas(400, 100);
    const int x = 10, y = 10, w = 380, h = 70, n = 20;
    const uint32_t frame = 123;
    draw_visualizer(Canvas(*got), x, y, w, h, n, frame, true);
    // (w + 3 − 3n) / n is the widest bar that fits n bars with gaps of 3. Here (383 − 60) / 20 =
    // 16, so bars start 19 apart and span 377 of the 380 pixels.
    const int bw = std::max((w + 3 - 3 * n) / n, 3);
    // Frame 123 gives t = 14.76.
    const float t = static_cast<float>(frame) * 0.12f;
    for (int i = 0; i < n; ++i) {
        const float p = static_cast<float>(i) * 0.4f;
        float v = std::fabs(0.2f * std::sin(0.7f * t + 0.5f * p) + (0.45f * std::sin(1.5f * t + p) + 0.35f * std::cos(2.3f * t + 2.1f * p)));
        // The first six bars are boosted by 1.25, and the last four are damped to 0.8.
        v *= i < 6 ? 1.25f : (i < 16 ? 1.0f : 0.8f);
        v = std::clamp(v, 0.08f, 1.0f);
        // v of at least 0.08 gives at least 5 pixels at h = 70, so the floor of 4 does not apply
        // here, and bh never exceeds h.
        const int bh = std::min(h, std::max(static_cast<int>(v * static_cast<float>(h)), 4));
        // Above 0.8 and above 0.55 pick two brighter colours; lower levels use the idle bar
        // colour.
        const uint32_t c = v > 0.8f ? 0xFFFFD700 : (v > 0.55f ? 0xFF00E5FF : 0xFF0099AA);
        const int bx = x + i * (bw + 3);
        ref::rounded(*want, bx, y + h - bh, bw, bh, 2, c);
        // A 2-pixel white cap sits 5 pixels above each bar top, but never above y.
        ref::rounded(*want, bx, std::max(y, y + h - bh - 5), bw, 2, 1, 0xFFFFFFFF);
    }
    EXPECT_EQ(got->buffer, want->buffer);
}

}  // namespace
}  // namespace wavelark
