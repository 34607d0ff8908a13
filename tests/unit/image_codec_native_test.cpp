#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/formats/image_codec.hpp"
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

// The offset of the first marker `code` (0xFF then the code) after the start of image.
size_t marker_at(const std::string& jpeg, uint8_t code) {
    const size_t at = jpeg.find(std::string{'\xff', static_cast<char>(code)}, 2);
    if (at == std::string::npos) throw std::runtime_error("marker missing");
    return at;
}

std::string insert_at(std::string jpeg, size_t at, const std::string& bytes) { return jpeg.insert(at, bytes); }

// A truncated Adobe segment: it holds 4 of the 12 bytes its length promises, so the reader takes
// the start of the next segment for the rest and finds junk before the marker after it.
std::string with_short_app14(const std::string& jpeg) {
    return insert_at(jpeg, 2, std::string("\xff\xee\x00\x0e" "Adob", 8));
}

// Files that libjpeg reads with a warning only ("Corrupt JPEG data: ... extraneous bytes before
// marker", a damaged application segment) decode as if the damage were not there.
TEST(DecodeImageNative, JpegWarningsAreNotFailures) {
    const std::string clean = test::encode_jpeg(24, 16, test::coordinate_rgb(24, 16));
    auto expected = decode_image_native(bytes_of(clean));
    ASSERT_TRUE(expected);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"junk before the quantisation tables", insert_at(clean, marker_at(clean, 0xdb), "junk")},
        {"junk before the frame header", insert_at(clean, marker_at(clean, 0xc0), std::string("\x00\x01\x02", 3))},
        {"stuffed 0xFF00 after the start of image", insert_at(clean, 2, std::string("\xff\x00", 2))},
        {"truncated APP14", with_short_app14(clean)},
    };
    for (const auto& c : cases) {
        auto image = decode_image_native(bytes_of(c.file));
        EXPECT_TRUE(image) << c.name << ": " << image.error().message;
        if (!image) continue;
        EXPECT_EQ(image->width, 24u) << c.name;
        EXPECT_EQ(image->height, 16u) << c.name;
        EXPECT_EQ(image->samples, expected->samples) << c.name;
    }
}

// What the decoder cannot read stays refused, damaged header or not.
TEST(DecodeImageNative, JpegErrorsStillFail) {
    const std::string clean = test::encode_jpeg(24, 16, test::coordinate_rgb(24, 16));
    const size_t frame = marker_at(clean, 0xc0);
    std::string zero_width = clean;
    zero_width[frame + 7] = zero_width[frame + 8] = 0;  // the frame header's width
    const std::string cases[] = {
        clean.substr(0, frame + 4),                                      // ends inside the frame header
        insert_at(clean.substr(0, frame), frame, "junk"),                // junk, then no frame at all
        zero_width,
        with_short_app14(clean).substr(0, 40),  // a warning, then the end of the data
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(decode_image_native(bytes_of(cases[i]))) << i;
}

}  // namespace
}  // namespace wavelark
