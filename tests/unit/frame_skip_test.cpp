#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics/kept_area.hpp"
#include "main/frame_loop.hpp"
#include "ui/moving_regions.hpp"
#include "support/app_fixture.hpp"
#include "support/draw_scenes.hpp"
#include "support/fake_fb_device.hpp"
#include "support/fake_system.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using enum InputAction;


// Tracks whose covers can only come from the script: their downloads find nothing listening.
Track scripted_track(size_t i) {
    Track t = test::sample_track(i);
    t.cover_url = "http://127.0.0.1:1/cover-" + std::to_string(i) + ".jpg";
    return t;
}

std::vector<TrendingTrack> scripted_chart(size_t first, size_t count, const std::string& region) {
    std::vector<TrendingTrack> chart;
    for (size_t i = first; i < first + count; ++i) {
        const Track t = scripted_track(i);
        chart.push_back({t.id, i - first + 1, t.title, t.artist, t.album, t.cover_url, std::nullopt, region});
    }
    return chart;
}

// One run of the program's frames on a mapped device whose video memory is the shown picture, with
// programs and a clock of its own: the player's child is a recorded one, and the clock moves only
// as the script says.
struct ScriptedRun {
    ScriptedRun(bool skip, size_t screen_width, size_t screen_height)
        : width(screen_width),
          height(screen_height),
          device(std::make_shared<test::FakeFbDevice>()),
          fixture(open_device(device, screen_width, screen_height), system.tools, system.clock) {
        shown.skip_unchanged = skip;
        AppContext& app = fixture.app;
        app.loop_started = system.now() - 1h;  // past the guards against the launching press
        {
            auto store = app.trending_store->write();
            store->vietnam = scripted_chart(0, 20, "vn");
            store->global = scripted_chart(20, 10, "us");
        }
        app.state.list = chart_list_for_vietnam(*app.trending_store->read());
    }

    static Framebuffer open_device(const std::shared_ptr<test::FakeFbDevice>& device, size_t width, size_t height) {
        device->var = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0};
        device->smem_len = static_cast<uint32_t>(width * height * 4);
        FramebufferEnv env;
        env.device = device;
        return std::move(*open_framebuffer(env));
    }

    std::span<const uint8_t> screen() const { return {device->memory.data(), width * height * 4}; }

    // Sets the run's clock to `instant`, the script's clock jumps included.
    void set_clock(Clock::time_point instant) { system.advance(instant + jumped - system.now()); }

    size_t width;
    size_t height;
    test::FakeSystem system;
    std::shared_ptr<test::FakeFbDevice> device;
    test::AppFixture fixture;
    ShownFrame shown;
    Clock::duration jumped{};
    // Each frame drawn from nothing kept: no picture part kept by an earlier frame.
    bool forgets_kept_area = false;
};

// The same script applied to a run: what the user, the jobs and the player do before a frame.
using Step = std::function<void(ScriptedRun&)>;

void press(AppContext& app, std::initializer_list<InputAction> actions) {
    for (const InputAction action : actions) ASSERT_TRUE(app.input_tx.send(action));
}

void message(AppContext& app, AppMessage m) { ASSERT_TRUE(app.app_tx.send(std::move(m))); }

CoverImage cover(uint32_t seed) { return test::synthetic_cover(seed); }

// A cover that lets what lies under it show through: a PNG cover may carry alpha.
CoverImage translucent_cover(uint32_t seed) {
    CoverImage image = cover(seed);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = static_cast<uint8_t>(i / 4 % 240 < 120 ? 0xFF : 0x60);
    return image;
}

// A started track whose stream arrives: the player plays it from the next frame's drain (its
// player program is a recorded child of the run's own).
void play(AppContext& app, size_t i) {
    const Track t = scripted_track(i);
    app.player.load_track(t);
    app.state.lyrics_loading = true;  // as a started track's lyrics job is out
    message(app, StreamReady{t, "http://127.0.0.1:1/stream-" + t.id});
}

std::map<int, Step> script() {
    std::map<int, Step> steps;
    // The browser at rest, then covers arriving for the visible page and one off it.
    steps[12] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; message(app, CoverLoaded{scripted_track(0).cover_url, cover(0)}); };
    steps[20] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app;
        message(app, CoverLoaded{scripted_track(2).cover_url, cover(2)});
        message(app, CoverLoaded{scripted_track(15).cover_url, cover(15)});
    };
    // Moving through the list and the chart tabs.
    steps[30] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {Right, Right}); };
    steps[36] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {Down, Down}); };  // the next page
    steps[44] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {NextTab}); };
    steps[52] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {PrevTab, Right}); };
    // The search keyboard: open, type, delete, close; then a search answers.
    steps[60] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {Search}); };
    steps[64] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {Right, Confirm, Down, Confirm}); };
    steps[70] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {Cancel}); };
    steps[76] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {Search}); };
    steps[82] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app;
        message(app, SearchResults{{scripted_track(3), scripted_track(4), scripted_track(5)}});
    };
    steps[88] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; message(app, PlaybackError{"không có luồng"}); };
    // Play the first result: loading, then playing (animated), then the vinyl view.
    steps[94] = [](ScriptedRun& run) { play(run.fixture.app, 3); };
    steps[100] = [](ScriptedRun& run) {
        message(run.fixture.app, CoverLoaded{scripted_track(3).cover_url, cover(3)});
    };
    steps[110] = [](ScriptedRun& run) { press(run.fixture.app, {ToggleDrawer}); };
    // Pause in the vinyl view; the clock runs on while nothing moves.
    steps[130] = [](ScriptedRun& run) { press(run.fixture.app, {TogglePlayPause}); };
    steps[150] = [](ScriptedRun& run) { press(run.fixture.app, {VolumeUp}); };
    // The lyrics view while the lyrics load, then the lines: the list eases to the current line
    // and the karaoke clock stands at the pause.
    steps[160] = [](ScriptedRun& run) { press(run.fixture.app, {ToggleDrawer}); };
    // One list for both runs: lists are compared by identity.
    const auto lines = std::make_shared<const std::vector<LyricLine>>(test::sample_lyrics(30));
    steps[170] = [lines](ScriptedRun& run) {
        message(run.fixture.app, LyricsLoaded{scripted_track(3).id, lines});
    };
    // The clock jumps while paused, then playing resumes: nothing moves until the resume, then
    // the clock jumps again into the lines, which are sung and scrolled to.
    steps[190] = [](ScriptedRun& run) { run.jumped += 40s; };
    steps[200] = [](ScriptedRun& run) { press(run.fixture.app, {TogglePlayPause}); };
    steps[201] = [](ScriptedRun& run) { run.jumped += 25700ms; };
    // The pipeline ends early: the clock stops where it was.
    steps[240] = [](ScriptedRun& run) { run.system.end_child(0); };
    steps[255] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {ToggleDrawer, Cancel}); };
    // The update tab with a known answer, an install that runs and ends.
    steps[262] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app;
        message(app, UpdateChecked{UpdateInfo{"1.3.5", "1.4.0", "http://127.0.0.1:1/u.zip", "Sửa lỗi", true}});
        press(app, {NextTab});
    };
    steps[270] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app;
        app.state.update_installing = true;
        app.state.update_progress = UpdateProgress::Downloading;
    };
    steps[285] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; message(app, UpdateInstalled{false, "mất kết nối"}); };
    steps[292] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app; press(app, {ToggleEq}); };
    // A second track plays through the browser, a cover arriving meanwhile, the keyboard and an
    // update install; then the vinyl and lyrics views with a seek, lines changing and a pause.
    steps[300] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app;
        press(app, {Cancel});
        play(app, 5);
    };
    steps[310] = [](ScriptedRun& run) { message(run.fixture.app, CoverLoaded{scripted_track(5).cover_url, cover(5)}); };
    steps[316] = [](ScriptedRun& run) { press(run.fixture.app, {Search}); };
    steps[322] = [](ScriptedRun& run) { press(run.fixture.app, {Right, Down}); };
    steps[330] = [](ScriptedRun& run) { press(run.fixture.app, {Cancel, NextTab, NextTab, NextTab}); };
    steps[336] = [](ScriptedRun& run) {
        AppContext& app = run.fixture.app;
        app.state.update_installing = true;
        app.state.update_progress = UpdateProgress::Downloading;
    };
    steps[356] = [](ScriptedRun& run) {
        message(run.fixture.app, UpdateInstalled{true, "Đã cài xong."}); };
    steps[362] = [](ScriptedRun& run) { press(run.fixture.app, {Cancel, ToggleDrawer}); };
    // The record turns under a cover with see-through pixels.
    steps[366] = [](ScriptedRun& run) {
        message(run.fixture.app, CoverLoaded{scripted_track(5).cover_url, translucent_cover(5)});
    };
    steps[375] = [](ScriptedRun& run) { press(run.fixture.app, {ToggleEq}); };  // restarts at the position
    steps[380] = [](ScriptedRun& run) { run.jumped += 3s; };                   // the clock runs ahead
    steps[392] = [](ScriptedRun& run) { press(run.fixture.app, {ToggleDrawer}); };
    const auto lines5 = std::make_shared<const std::vector<LyricLine>>(test::sample_lyrics(30));
    steps[396] = [lines5](ScriptedRun& run) { message(run.fixture.app, LyricsLoaded{scripted_track(5).id, lines5}); };
    steps[400] = [](ScriptedRun& run) { run.jumped += 13s; };    // into the lines
    steps[430] = [](ScriptedRun& run) { run.jumped += 4500ms; }; // the next line
    // A cover with another glow, then lyrics with another line count, while the lines show.
    steps[440] = [](ScriptedRun& run) { message(run.fixture.app, CoverLoaded{scripted_track(5).cover_url, cover(9)}); };
    const auto lines5b = std::make_shared<const std::vector<LyricLine>>(test::sample_lyrics(12));
    steps[455] = [lines5b](ScriptedRun& run) { message(run.fixture.app, LyricsLoaded{scripted_track(5).id, lines5b}); };
    steps[470] = [](ScriptedRun& run) { press(run.fixture.app, {TogglePlayPause}); };
    steps[480] = [](ScriptedRun& run) { press(run.fixture.app, {TogglePlayPause}); };
    steps[490] = [](ScriptedRun& run) { run.jumped += 1200ms; };
    return steps;
}

constexpr int kFrames = 540;

// Runs the script on the runs side by side, calling `check` after each frame.
template <typename Check>
void run_script(std::initializer_list<ScriptedRun*> runs, Check check) {
    const auto steps = script();
    const Clock::time_point start = (*runs.begin())->system.now();
    for (int frame = 1; frame <= kFrames; ++frame) {
        const Clock::time_point now = start + 16ms * frame + 300us * (frame % 7);
        for (ScriptedRun* run : runs) {
            if (const auto step = steps.find(frame); step != steps.end()) step->second(*run);
            run->set_clock(now);
            if (run->forgets_kept_area) forget_kept_area(run->fixture.app.graphics);
            ASSERT_TRUE(run_frame(run->fixture.app, run->shown));
        }
        check(frame);
    }
}

struct ScreenSize {
    size_t width;
    size_t height;
};

class FrameSkip : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(FrameSkip, ScriptedRunShowsTheSamePictureInEveryFrameAsDrawingAll) {
    const auto [width, height] = GetParam();
    ScriptedRun skipping(true, width, height), drawing(false, width, height);
    drawing.forgets_kept_area = true;
    run_script({&skipping, &drawing}, [&](int frame) {
        ASSERT_TRUE(skipping.fixture.app.state == drawing.fixture.app.state) << "frame " << frame;
        const auto a = skipping.screen();
        const auto b = drawing.screen();
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << "frame " << frame;
    });
    EXPECT_EQ(drawing.shown.drawn, uint64_t{kFrames});
    EXPECT_EQ(drawing.shown.presented, uint64_t{kFrames});
    // The script rests for long stretches and plays for long ones: most frames were neither drawn
    // nor copied whole, yet the shown picture was copied whole at least every refresh period.
    EXPECT_LT(skipping.shown.drawn, uint64_t{kFrames} / 3);
    EXPECT_GT(skipping.shown.drawn_regions, uint64_t{kFrames} / 3);
    EXPECT_GE(skipping.shown.presented, uint64_t{kFrames / kRepresentFrames});
    EXPECT_LT(skipping.shown.presented, uint64_t{kFrames} / 3);
}

// Between two frames drawn whole whose keys differ only in moving parts, every pixel that changed
// lies in the regions a partial frame would have drawn.
TEST_P(FrameSkip, EveryPixelThatMovesLiesInTheRegionsDrawn) {
    const auto [width, height] = GetParam();
    ScriptedRun drawing(false, width, height);
    AppContext& app = drawing.fixture.app;
    std::optional<FrameKey> before;
    std::vector<uint8_t> before_screen;
    uint32_t before_frame = 0;
    size_t compared = 0;
    run_script({&drawing}, [&](int frame) {
        const auto covers = app.covers->read();
        FrameKey key = frame_key(app.graphics, app.layout, app.state, app.player.view(), *covers,
                                 app.env.clock->now());
        const auto screen = drawing.screen();
        if (before && differs_only_in_moving_parts(*before, key)) {
            ++compared;
            const std::vector<CanvasRect> regions =
                moving_regions(app.graphics, app.layout, *before, key, Frames{before_frame, app.state.frame_count});
            for (size_t i = 0; i < screen.size(); i += 4) {
                if (std::memcmp(screen.data() + i, before_screen.data() + i, 4) == 0) continue;
                const int x = static_cast<int>(i / 4 % width);
                const int y = static_cast<int>(i / 4 / width);
                const bool inside = std::any_of(regions.begin(), regions.end(), [&](const CanvasRect& r) {
                    return r.contains_row(y) && x >= r.x0 && x < r.x1;
                });
                ASSERT_TRUE(inside) << "frame " << frame << ": pixel " << x << "," << y << " moved outside the regions";
            }
        }
        before = std::move(key);
        before_frame = app.state.frame_count;
        before_screen.assign(screen.begin(), screen.end());
    });
    EXPECT_GT(compared, size_t{kFrames} / 2);
}

INSTANTIATE_TEST_SUITE_P(BothScreens, FrameSkip, ::testing::Values(ScreenSize{1280, 720}, ScreenSize{1024, 768}),
                         [](const ::testing::TestParamInfo<ScreenSize>& param_info) {
                             return std::to_string(param_info.param.width) + "x" + std::to_string(param_info.param.height);
                         });

}  // namespace
}  // namespace wavelark
