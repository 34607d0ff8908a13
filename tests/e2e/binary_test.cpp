/*
 * Runs the built program as a separate process in a fresh temporary folder and checks its exit
 * status, its stderr lines and the PNG a screenshot run writes. The cases cover the help and
 * version options, screenshot size per device, a failed save, a window that cannot open, a real X
 * server when one is installed, and the chart cache read at start-up. Each screenshot case runs
 * with its own environment text passed to run_binary.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/os/files.hpp"
#include "platform/formats/image_codec.hpp"
#include "support/app_fixture.hpp"
#include "support/binary_runner.hpp"
#include "support/rgba_decode.hpp"
#include "support/xvfb_server.hpp"

namespace wavelark {
namespace {

using test::run_binary;
using test::TempDir;

// Compared with the whole of stderr, so any extra start-up line fails the help test.
const std::string kBanner =
    "======================================================\n"
    " 🎵 Starting Native WAVELARK (TrimUI Smart Pro) \n"
    " Audiophile Framebuffer • Native Gamepad • 0ms Lag\n"
    "======================================================\n";

// Reads at most 64 MiB and decodes to RGBA; a read or decode failure gives no image, which the
// tests check as false.
std::optional<RgbaImage> load_png(const std::string& path) {
    auto bytes = read_file(path, 64u << 20);
    if (!bytes) return std::nullopt;
    auto image = test::decode_rgba({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
    if (!image) return std::nullopt;
    return *image;
}

TEST(Binary, HelpPrintsTheBannerAndVersion) {
    TempDir dir;
    for (const char* option : {"--help", "-h", "--version", "-v"}) {
        auto run = run_binary(dir.path(), "", option);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "WAVELARK Native v1.0.0 for TrimUI (Direct Framebuffer)\n");
        EXPECT_EQ(run.err, kBanner);  // nothing else starts: no framebuffer or input lines
    }
}

TEST(Binary, ScreenshotRunsSaveTheFrameAndExitCleanly) {
    struct Case {
        std::string env;
        uint32_t width, height;
    };
    // The default screen is 1280x720 and TRIMUI_DEVICE=Brick makes it 1024x768; the mixed-case
    // name checks that the extension's case does not stop a PNG save.
    const Case cases[] = {{"SDL_VIDEODRIVER=dummy", 1280, 720}, {"SDL_VIDEODRIVER=dummy TRIMUI_DEVICE=Brick", 1024, 768}};
    for (const auto& c : cases) {
        TempDir dir;
        auto run = run_binary(dir.path(), c.env, "--screenshot SHOT.PnG");
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find("[Native] Screenshot saved successfully: SHOT.PnG\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[Native] Wavelark closed cleanly. Restoring screen & returning to MainUI.\n"),
                  std::string::npos);
        auto image = load_png(dir / "SHOT.PnG");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

TEST(Binary, FailedScreenshotStillEndsWithStatusZero) {
    // No extension, another extension, a folder that does not exist and a bare extension each fail
    // the save, yet the run still ends with status 0 and creates no folder.
    for (const char* path : {"out", "out.jpg", "missing/out.png", ".png"}) {
        TempDir dir;
        auto run = run_binary(dir.path(), "SDL_VIDEODRIVER=dummy", std::string("--screenshot ") + path);
        EXPECT_EQ(run.exit_code, 0) << path;
        EXPECT_NE(run.err.find("[Native] Failed to save screenshot: "), std::string::npos) << path << run.err;
        EXPECT_NE(run.err.find("closed cleanly"), std::string::npos);
        EXPECT_FALSE(path_exists(dir / "missing"));
    }
}

TEST(Binary, WithoutADisplayTheWindowFailsAndTheRunGoesOnHeadless) {
    // No display in the environment: no window at all, whether or not a driver was chosen.
    for (const char* env : {"", "SDL_VIDEODRIVER=x11"}) {
        TempDir dir;
        auto run = run_binary(dir.path(), env, "--screenshot s.png");
        EXPECT_EQ(run.exit_code, 0);
        // The window line is logged before the attempt, then the open error, and the frame is
        // still saved.
        EXPECT_NE(run.err.find("[Framebuffer] Created Emulator Window: TrimUI Smart Pro (1280x720) (Scale: 1x)\n"),
                  std::string::npos);
        EXPECT_NE(run.err.find("[Framebuffer] Error opening window: "), std::string::npos) << env << run.err;
        EXPECT_TRUE(load_png(dir / "s.png"));
    }
}

// A real X server, when the machine has one, for the emulator window itself.
TEST(Binary, OpensTheEmulatorWindowUnderXvfb) {
    // Skipped rather than failed on machines without Xvfb.
    if (!path_exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    // The display found in the environment, and the X11 driver chosen by name.
    const std::string display = xvfb.display();
    for (const std::string& env : {"DISPLAY=" + display + " TRIMUI_SCALE=+2", "DISPLAY=" + display + " SDL_VIDEODRIVER=x11"}) {
        auto run = run_binary(dir.path(), env, "--screenshot w.png");
        EXPECT_EQ(run.exit_code, 0);
        // TRIMUI_SCALE=+2 must show as 2x in the window line; the case that only names the x11
        // driver stays at 1x.
        EXPECT_NE(run.err.find(env.find("SCALE") != std::string::npos ? "(Scale: 2x)" : "(Scale: 1x)"), std::string::npos);
        EXPECT_EQ(run.err.find("Error opening window"), std::string::npos) << env << run.err;
        EXPECT_TRUE(load_png(dir / "w.png"));
    }
}

TEST(Binary, ChartCacheIsLoadedAtStartUp) {
    TempDir dir;
    ASSERT_TRUE(create_directories(dir / "cache"));
    ASSERT_TRUE(write_file(dir / "cache/trending_cache.json",
                           R"({"vietnam":[["1",1,"T","A","B","",null,"vn"]],"global":[],"last_updated":null})"));
    auto run = run_binary(dir.path(), "SDL_VIDEODRIVER=dummy", "--screenshot s.png");
    EXPECT_NE(run.err.find("[Trending] Loaded cached playlist: 1 VN, 0 Global tracks\n"), std::string::npos) << run.err;

    // A cache holding only an empty Vietnam list, with no global list or last_updated, must give
    // no loaded line.
    ASSERT_TRUE(write_file(dir / "cache/trending_cache.json", R"({"vietnam":[]})"));
    run = run_binary(dir.path(), "SDL_VIDEODRIVER=dummy", "--screenshot s.png");
    EXPECT_EQ(run.err.find("[Trending] Loaded cached playlist"), std::string::npos);
}

}  // namespace
}  // namespace wavelark
