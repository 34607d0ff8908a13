#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "main/frame_loop.hpp"
#include "support/app_fixture.hpp"
#include "support/draw_scenes.hpp"
#include "support/fake_fb_device.hpp"
#include "support/fake_system.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using enum InputAction;

constexpr size_t kWidth = 1280;
constexpr size_t kHeight = 720;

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
    explicit ScriptedRun(bool skip)
        : device(std::make_shared<test::FakeFbDevice>()),
          fixture(open_device(device), system.tools, system.clock) {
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

    static Framebuffer open_device(const std::shared_ptr<test::FakeFbDevice>& device) {
        device->var = {kWidth, kHeight, 0, 0};
        device->smem_len = kWidth * kHeight * 4;
        FramebufferEnv env;
        env.device = device;
        return std::move(*open_framebuffer(env));
    }

    std::span<const uint8_t> screen() const { return {device->memory.data(), kWidth * kHeight * 4}; }

    // Sets the run's clock to `instant`, the script's clock jumps included.
    void set_clock(Clock::time_point instant) { system.advance(instant + jumped - system.now()); }

    test::FakeSystem system;
    std::shared_ptr<test::FakeFbDevice> device;
    test::AppFixture fixture;
    ShownFrame shown;
    Clock::duration jumped{};
};

// The same script applied to a run: what the user, the jobs and the player do before a frame.
using Step = std::function<void(ScriptedRun&)>;

void press(AppContext& app, std::initializer_list<InputAction> actions) {
    for (const InputAction action : actions) ASSERT_TRUE(app.input_tx.send(action));
}

void message(AppContext& app, AppMessage m) { ASSERT_TRUE(app.app_tx.send(std::move(m))); }

CoverImage cover(uint32_t seed) { return test::synthetic_cover(seed); }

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
    return steps;
}

TEST(FrameSkip, ScriptedRunShowsTheSamePictureInEveryFrameAsDrawingAll) {
    ScriptedRun skipping(true), drawing(false);
    const auto steps = script();
    const Clock::time_point start = skipping.system.now();
    constexpr int kFrames = 320;
    for (int frame = 1; frame <= kFrames; ++frame) {
        if (const auto step = steps.find(frame); step != steps.end()) {
            step->second(skipping);
            step->second(drawing);
        }
        const Clock::time_point now = start + 16ms * frame + 300us * (frame % 7);
        skipping.set_clock(now);
        drawing.set_clock(now);
        ASSERT_TRUE(run_frame(skipping.fixture.app, skipping.shown));
        ASSERT_TRUE(run_frame(drawing.fixture.app, drawing.shown));
        ASSERT_TRUE(skipping.fixture.app.state == drawing.fixture.app.state) << "frame " << frame;
        const auto a = skipping.screen();
        const auto b = drawing.screen();
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << "frame " << frame;
    }
    EXPECT_EQ(drawing.shown.drawn, uint64_t{kFrames});
    EXPECT_EQ(drawing.shown.presented, uint64_t{kFrames});
    // The script rests for long stretches: most of those frames were neither drawn nor copied,
    // yet the shown picture was copied again at least every refresh period.
    EXPECT_LT(skipping.shown.drawn, uint64_t{kFrames} / 2);
    EXPECT_GE(skipping.shown.presented, uint64_t{kFrames / kRepresentFrames});
    EXPECT_LT(skipping.shown.presented, uint64_t{kFrames} / 2);
}

}  // namespace
}  // namespace wavelark
