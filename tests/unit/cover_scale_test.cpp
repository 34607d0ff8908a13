/*
 * Checks that scale_cover turns a decoded image of any size and pixel layout into a 240 by 240
 * RGBA cover. Sources whose pixels encode their own coordinates show which source pixel each
 * output pixel sampled, and this is compared with a reference nearest-pixel formula. Empty images,
 * and every layout at 8 and 16 bits, are checked as well.
 */
#include "engine/cover_art/cover_scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace wavelark {
namespace {

// Each pixel tells where it came from: R, G = x low and high byte; B, A = y low and high byte.
DecodedImage coordinate_image(uint32_t w, uint32_t h) {
    DecodedImage image;
    image.width = w;
    image.height = h;
    image.layout = PixelLayout::Rgba;
    image.samples.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &image.samples[(size_t(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x & 0xff);
            p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(y & 0xff);
            p[3] = static_cast<uint8_t>(y >> 8);
        }
    return image;
}

// Reads back the source column stored in an output pixel; the cover's rows are 240 pixels wide, 4
// bytes per pixel.
uint32_t source_x(const CoverImage& c, uint32_t x, uint32_t y) {
    const uint8_t* p = &c.rgba[(size_t(y) * 240 + x) * 4];
    return p[0] | (uint32_t(p[1]) << 8);
}
uint32_t source_y(const CoverImage& c, uint32_t x, uint32_t y) {
    const uint8_t* p = &c.rgba[(size_t(y) * 240 + x) * 4];
    return p[2] | (uint32_t(p[3]) << 8);
}

// Reference sampling takes the centre of output pixel i, (i + 0.5), times size / 240, floored. For
// 640: i = 0 gives 1.33, so 1; i = 239 gives 638.67, so 638. The clamp stops float rounding from
// giving size itself.
uint32_t expected_index(uint32_t i, uint32_t size) {
    const float ratio = static_cast<float>(size) / 240.0f;
    const float product = (static_cast<float>(i) + 0.5f) * ratio;
    const auto index = static_cast<uint32_t>(std::floor(product));
    return index < size ? index : size - 1;
}

TEST(ScaleCover, SamplesTheNearestSourcePixelForOddSizes) {
    struct Case {
        uint32_t w, h;
    };
    // The sizes cover shrinking, enlarging from a single pixel, odd and uneven sizes, and the
    // unchanged 240 case.
    for (const Case c : {Case{640, 640}, Case{100, 100}, Case{1, 1}, Case{241, 239}, Case{3, 1000}, Case{1000, 7},
                         Case{240, 240}, Case{480, 240}}) {
        const CoverImage cover = scale_cover(coordinate_image(c.w, c.h));
        // 230400 bytes = 240 × 240 × 4.
        ASSERT_EQ(cover.rgba.size(), 230400u);
        for (uint32_t y = 0; y < 240; ++y)
            for (uint32_t x = 0; x < 240; ++x) {
                ASSERT_EQ(source_x(cover, x, y), expected_index(x, c.w)) << c.w << "x" << c.h << " at " << x;
                ASSERT_EQ(source_y(cover, x, y), expected_index(y, c.h)) << c.w << "x" << c.h << " at " << y;
            }
    }
}

TEST(ScaleCover, KnownColumnsOfCommonSizes) {
    const CoverImage big = scale_cover(coordinate_image(640, 640));
    EXPECT_EQ(source_x(big, 0, 0), 1u);
    EXPECT_EQ(source_x(big, 239, 0), 638u);
    const CoverImage small = scale_cover(coordinate_image(100, 100));
    EXPECT_EQ(source_x(small, 0, 0), 0u);
    EXPECT_EQ(source_x(small, 239, 0), 99u);
    const CoverImage same = scale_cover(coordinate_image(240, 240));
    EXPECT_EQ(source_x(same, 17, 33), 17u);
    EXPECT_EQ(source_y(same, 17, 33), 33u);
}

TEST(ScaleCover, EmptyImageGivesTransparentBlack) {
    for (auto [w, h] : {std::pair{0u, 0u}, std::pair{0u, 5u}, std::pair{5u, 0u}}) {
        DecodedImage image;
        image.width = w;
        image.height = h;
        const CoverImage cover = scale_cover(image);
        ASSERT_EQ(cover.rgba.size(), 230400u);
        // A zero width or height, or both, yields all 230400 bytes zero.
        EXPECT_EQ(std::count(cover.rgba.begin(), cover.rgba.end(), 0), 230400);
    }
}

struct FormatCase {
    const char* name;
    PixelLayout layout;
    uint8_t bits;
    std::vector<uint8_t> pixel;  // one source pixel
    std::array<uint8_t, 4> rgba;
};

TEST(ScaleCover, ConvertsEveryPixelFormat) {
    // Two-byte samples are read high byte first and scaled to 8 bits by rounding v / 257 to the
    // nearest value: 386 / 257 ≈ 1.50 gives 2, and 32767 / 257 ≈ 127.498 gives 127. Gray is copied
    // to R, G and B, and layouts without alpha get 255.
    const FormatCase cases[] = {
        {"gray8", PixelLayout::Gray, 8, {77}, {77, 77, 77, 255}},
        {"grayalpha8", PixelLayout::GrayAlpha, 8, {77, 9}, {77, 77, 77, 9}},
        {"rgb8", PixelLayout::Rgb, 8, {1, 2, 3}, {1, 2, 3, 255}},
        {"rgba8", PixelLayout::Rgba, 8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"gray16", PixelLayout::Gray, 16, {0x80, 0x80}, {128, 128, 128, 255}},  // 32896
        {"grayalpha16", PixelLayout::GrayAlpha, 16, {0xff, 0xff, 0x00, 0xff}, {255, 255, 255, 1}},  // 65535, 255
        {"rgb16", PixelLayout::Rgb, 16, {0x00, 0x80, 0x00, 0x81, 0x01, 0x82}, {0, 1, 2, 255}},  // 128, 129, 386
        {"rgba16", PixelLayout::Rgba, 16, {0xff, 0xff, 0x7f, 0xff, 0x00, 0x00, 0x80, 0x7f}, {255, 127, 0, 128}},  // 65535, 32767, 0, 32895
    };
    for (const auto& c : cases) {
        for (uint32_t size : {1u, 240u}) {
            DecodedImage image;
            image.width = size;
            image.height = size;
            image.layout = c.layout;
            image.bits = c.bits;
            for (uint32_t i = 0; i < size * size; ++i) image.samples.insert(image.samples.end(), c.pixel.begin(), c.pixel.end());
            const CoverImage cover = scale_cover(image);
            // Every 997th pixel, plus the last one (bytes 230396 to 230399), is checked at sizes 1
            // and 240, so a uniform source must give a uniform cover whether it is enlarged or
            // kept.
            for (size_t i = 0; i < 240 * 240; i += 997) {
                ASSERT_EQ(std::memcmp(&cover.rgba[i * 4], c.rgba.data(), 4), 0) << c.name << " size " << size;
            }
            ASSERT_EQ(std::memcmp(&cover.rgba[230396], c.rgba.data(), 4), 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace wavelark
