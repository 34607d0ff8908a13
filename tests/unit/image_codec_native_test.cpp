#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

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

// A truncated Adobe segment: it holds 4 of the 12 bytes its length promises, so the reader takes
// the start of the next segment for the rest and finds junk before the marker after it.
std::string with_short_app14(const std::string& jpeg) {
    return test::inserted(jpeg, 2, std::string("\xff\xee\x00\x0e" "Adob", 8));
}

// Damage the library reads past with a warning ("Corrupt JPEG data: ... extraneous bytes before
// marker") decodes to the clean picture, pixel for pixel as TurboJPEG decodes it, and so do clean
// files of every kind. A file whose data runs out is refused rather than handed on with its missing
// part grey, and a warning followed by a fatal error is refused rather than handed on all black.
TEST(DecodeImageNative, JpegsDecodeWholeOrNotAtAll) {
    const std::string clean = test::encode_jpeg(24, 16, test::coordinate_rgb(24, 16));
    const std::vector<uint8_t> picture = test::coordinate_rgb(160, 120);
    const std::string baseline = test::encode_jpeg_as(160, 120, picture, false, TJSAMP_420, 85, 0);
    const std::string progressive = test::encode_jpeg_as(160, 120, picture, false, TJSAMP_444, 85, TJFLAG_PROGRESSIVE);
    const std::string grey_progressive =
        test::encode_jpeg_as(37, 23, std::vector<uint8_t>(37 * 23, 77), true, TJSAMP_GRAY, 90, TJFLAG_PROGRESSIVE);
    enum class Outcome { Decoded, DecodedAsClean, Refused };
    struct Case {
        const char* name;
        std::string file;
        Outcome outcome;
    };
    using enum Outcome;
    const Case cases[] = {
        {"junk before the quantisation tables", test::inserted(clean, test::jpeg_marker_at(clean, 0xdb), "junk"),
         DecodedAsClean},
        {"junk before the frame header",
         test::inserted(clean, test::jpeg_marker_at(clean, 0xc0), std::string("\x00\x01\x02", 3)), DecodedAsClean},
        {"stuffed 0xFF00 after the start of image", test::inserted(clean, 2, std::string("\xff\x00", 2)),
         DecodedAsClean},
        {"truncated APP14", with_short_app14(clean), DecodedAsClean},
        {"baseline 4:2:0", baseline, Decoded},
        {"progressive", progressive, Decoded},
        {"grey progressive", grey_progressive, Decoded},
        {"baseline cut at 45 %", test::cut_at(baseline, 45), Refused},
        {"progressive cut at 55 %", test::cut_at(progressive, 55), Refused},
        {"a warning, then a fatal error", test::jpeg_warning_then_fatal(clean), Refused},
    };
    const std::vector<uint8_t> clean_pixels = test::turbojpeg_pixels(clean);
    ASSERT_FALSE(clean_pixels.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decode_image_native(bytes_of(c.file));
        if (c.outcome == Refused) {
            EXPECT_TRUE(!image && image.error().kind == ErrorKind::BadData) << "decoded, or refused otherwise";
            continue;
        }
        ASSERT_TRUE(image) << image.error().message;
        const std::vector<uint8_t> expected = test::turbojpeg_pixels(c.file);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(image->samples, expected);
        if (c.outcome == DecodedAsClean) {
            EXPECT_EQ(image->samples, clean_pixels);
        }
    }
}

// A large progressive cover (whose input passes all come before its first row) stops decoding
// soon after it is cancelled from another thread, held against the same file's whole decode: the
// slower of one before and one after, as the machine's load may change in between. A decoder that
// looked at the token only at its end would take about four fifths of a whole decode after the
// cancel every time; one late return on a loaded machine is given two more tries.
TEST(DecodeImageNative, CancelledJpegStopsPartWay) {
    const std::string jpeg = test::large_progressive_jpeg();
    const auto whole_decode = [&] {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(decode_image_native(bytes_of(jpeg)));
        return std::chrono::steady_clock::now() - started;
    };
    const auto whole_before = whole_decode();

    int late = 0;
    // A machine whose load drops meanwhile may end the decode before the cancel: then the cancel
    // comes sooner.
    for (auto wait = whole_before / 5; wait > std::chrono::milliseconds(1) && late < 3;) {
        CancelToken cancel;
        std::optional<Result<DecodedImage>> result;
        std::chrono::steady_clock::time_point returned;
        std::thread decoder([&] {
            result = decode_image_native(bytes_of(jpeg), kMaxDecodedImageBytes, &cancel);
            returned = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(wait);
        const auto cancelled = std::chrono::steady_clock::now();
        cancel.cancel();
        decoder.join();
        if (returned < cancelled) {
            wait /= 2;
            continue;
        }
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().kind, ErrorKind::Cancelled);
        if (returned - cancelled < std::max(whole_before, whole_decode()) / 2) return;
        ++late;
    }
    FAIL() << (late == 3 ? "every cancelled decode went on long after its cancel" : "every decode ended before its cancel");
}

// What the decoder cannot read stays refused, damaged header or not.
TEST(DecodeImageNative, JpegErrorsStillFail) {
    const std::string clean = test::encode_jpeg(24, 16, test::coordinate_rgb(24, 16));
    const size_t frame = test::jpeg_marker_at(clean, 0xc0);
    std::string zero_width = clean;
    zero_width[frame + 7] = zero_width[frame + 8] = 0;  // the frame header's width
    const std::string cases[] = {
        clean.substr(0, frame + 4),                                      // ends inside the frame header
        test::inserted(clean.substr(0, frame), frame, "junk"),           // junk, then no frame at all
        zero_width,
        with_short_app14(clean).substr(0, 40),  // a warning, then the end of the data
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(decode_image_native(bytes_of(cases[i]))) << i;
}

}  // namespace
}  // namespace wavelark
