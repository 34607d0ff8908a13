#include <gtest/gtest.h>

#include <cstring>

#include "platform/image_codec.hpp"
#include "support/media_images.hpp"

namespace wavelark {
namespace {

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(DecodeImageNative, KeepsTheStoredLayoutAndDepth) {
    struct Case {
        const char* name;
        std::string file;
        PixelLayout layout;
        uint8_t bits;
        std::vector<uint8_t> first_pixel;
    };
    const Case cases[] = {
        {"gray8", test::encode_png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 8}), PixelLayout::Gray, 8, {7}},
        {"gray1", test::encode_png(8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}), PixelLayout::Gray, 8, {255}},
        {"grayalpha16", test::encode_png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {1, 2, 3, 4}), PixelLayout::GrayAlpha, 16,
         {1, 2, 3, 4}},
        {"rgb16", test::encode_png(1, 1, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}), PixelLayout::Rgb, 16,
         {1, 2, 3, 4, 5, 6}},
        {"rgba8", test::encode_rgba_png(1, 1, {9, 8, 7, 6}), PixelLayout::Rgba, 8, {9, 8, 7, 6}},
        {"palette", test::encode_png(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0}, {{10, 20, 30}}), PixelLayout::Rgb, 8,
         {10, 20, 30}},
        {"palette trns", test::encode_png(1, 1, PNG_COLOR_TYPE_PALETTE, 8, {0}, {{10, 20, 30}}, {40}),
         PixelLayout::Rgba, 8, {10, 20, 30, 40}},
        {"jpeg gray", test::encode_jpeg(8, 8, std::vector<uint8_t>(64, 200), true), PixelLayout::Gray, 8, {200}},
    };
    for (const auto& c : cases) {
        auto image = decode_image_native(bytes_of(c.file));
        ASSERT_TRUE(image) << c.name << ": " << image.error().message;
        EXPECT_EQ(image->layout, c.layout) << c.name;
        EXPECT_EQ(image->bits, c.bits) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(image->samples.begin(), image->samples.begin() + c.first_pixel.size()),
                  c.first_pixel)
            << c.name;
    }
    auto rgb = decode_image_native(bytes_of(test::encode_jpeg(5, 3, test::coordinate_rgb(5, 3))));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->layout, PixelLayout::Rgb);
    EXPECT_EQ(rgb->samples.size(), 5u * 3u * 3u);
}

TEST(DecodeImageNative, RefusesUnknownCorruptAndTooLargeImages) {
    EXPECT_FALSE(decode_image_native(bytes_of("GIF89a")));
    EXPECT_FALSE(decode_image_native(bytes_of("")));
    EXPECT_FALSE(decode_image_native(bytes_of(std::string("\x89PNG\r\n\x1a\n", 8) + "garbage")));
    EXPECT_FALSE(decode_image_native(bytes_of("\xff\xd8\xff" + std::string(100, 'x'))));
    std::string png = test::encode_rgba_png(1, 1, {0, 0, 0, 0});
    const unsigned char dims[8] = {0, 0, 0x30, 0x00, 0, 0, 0x30, 0x00};  // 12288 x 12288 RGBA: 576 MiB
    std::memcpy(png.data() + 16, dims, 8);
    test::fix_png_header_crc(png);
    auto refused = decode_image_native(bytes_of(png));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "image too large");
}

}  // namespace
}  // namespace wavelark
