// Golden screenshots: every screen state at 1280 x 720 and 1024 x 768, compared pixel for pixel
// with tests/golden/*.png. With WAVELARK_UPDATE_GOLDENS=1 the pictures are written instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/formats/image_codec.hpp"
#include "support/draw_scenes.hpp"
#include "support/rgba_decode.hpp"
#include "support/test_paths.hpp"

namespace wavelark {
namespace {

// Draws each scene from test::all_scenes at two sizes and compares the frame byte for byte with a
// PNG of the same name in the golden directory. When WAVELARK_UPDATE_GOLDENS is exactly "1", the
// test writes that PNG instead and returns before any comparison. golden_cases pairs every scene
// with 1280 x 720 and 1024 x 768. to_rgba turns the framebuffer's packed 32-bit pixels into the
// RGBA bytes that both write_png and the decoded golden use. On a mismatch the actual frame is
// written to the temp directory so it can be inspected.
const std::filesystem::path kGoldenDir = test::golden_dir();

// Each packed pixel is read as 0xAARRGGBB: bits 16-23 become R, 8-15 G, 0-7 B and 24-31 alpha, so
// 0xFF102030 gives the bytes 10 20 30 FF. The byte count comes from buffer.size() while width and
// height come from the framebuffer fields, so the comparison depends on the two agreeing.
RgbaImage to_rgba(const Framebuffer& fb) {
    RgbaImage image;
    image.width = static_cast<uint32_t>(fb.width);
    image.height = static_cast<uint32_t>(fb.height);
    image.pixels.resize(fb.buffer.size() * 4);
    for (size_t i = 0; i < fb.buffer.size(); ++i) {
        const uint32_t p = fb.buffer[i];
        image.pixels[4 * i] = static_cast<uint8_t>(p >> 16);
        image.pixels[4 * i + 1] = static_cast<uint8_t>(p >> 8);
        image.pixels[4 * i + 2] = static_cast<uint8_t>(p);
        image.pixels[4 * i + 3] = static_cast<uint8_t>(p >> 24);
    }
    return image;
}

// Only the exact string "1" turns on update mode; an unset variable, an empty value, "0" or "true"
// all compare as usual.
bool updating() {
    const char* value = std::getenv("WAVELARK_UPDATE_GOLDENS");
    return value != nullptr && std::string(value) == "1";
}

struct GoldenCase {
    test::Scene scene;
    int width;
    int height;
};

// Two cases per scene, in scene order, at sizes whose widths differ; the test names below rely on
// that difference.
std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> cases;
    for (auto& scene : test::all_scenes()) {
        cases.push_back({scene, 1280, 720});
        cases.push_back({scene, 1024, 768});
    }
    return cases;
}

class GoldenScreens : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreens, MatchesGoldenPicture) {
    const GoldenCase& c = GetParam();
    test::DrawFixture fixture(c.width, c.height);
    c.scene.setup(fixture);
    fixture.draw();
    const RgbaImage actual = to_rgba(*fixture.fb);
    // Every pixel a screen leaves is opaque.
    for (size_t i = 3; i < actual.pixels.size(); i += 4) ASSERT_EQ(actual.pixels[i], 0xFF) << "pixel " << i / 4;

    // The file name carries both dimensions, so a scene named X at 1024 x 768 reads
    // X_1024x768.png.
    const std::string name = c.scene.name + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    const auto golden_path = kGoldenDir / name;
    // Update mode writes without reading the old file, so a run with the variable set never fails
    // on a difference.
    if (updating()) {
        std::filesystem::create_directories(kGoldenDir);
        ASSERT_TRUE(write_png(golden_path.string(), actual)) << golden_path;
        return;
    }
    std::ifstream in(golden_path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden " << golden_path << " (run scripts/update-goldens.sh)";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto golden = test::decode_rgba(bytes);
    ASSERT_TRUE(golden) << golden_path;
    // Sizes are checked first so that the loop below can index golden->pixels with the same
    // offsets as actual.
    ASSERT_EQ(golden->width, actual.width);
    ASSERT_EQ(golden->height, actual.height);
    size_t differing = 0;
    size_t first = 0;
    // Steps one pixel (four bytes) at a time; differing counts whole pixels, and first keeps the
    // index of the first one that differs.
    for (size_t i = 0; i < actual.pixels.size(); i += 4) {
        if (std::equal(actual.pixels.begin() + static_cast<std::ptrdiff_t>(i), actual.pixels.begin() + static_cast<std::ptrdiff_t>(i + 4),
                       golden->pixels.begin() + static_cast<std::ptrdiff_t>(i))) continue;
        if (differing++ == 0) first = i / 4;
    }
    if (differing > 0) {
        const auto actual_path = std::filesystem::temp_directory_path() / ("actual_" + name);
        (void)write_png(actual_path.string(), actual);
        // first is turned back into coordinates with the frame width: index 1285 at width 1280
        // reports (5, 1).
        FAIL() << differing << " pixels differ from " << golden_path << ", first at (" << first % actual.width << ", "
               << first / actual.width << "); this frame was written to " << actual_path;
    }
}

// Names add only the width, which is enough to keep the two cases of each scene apart.
INSTANTIATE_TEST_SUITE_P(AllScreens, GoldenScreens, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& param_info) {
                             return param_info.param.scene.name + "_" + std::to_string(param_info.param.width);
                         });

}  // namespace
}  // namespace wavelark
