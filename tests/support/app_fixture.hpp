#pragma once
// An AppContext for tests: headless 1280x720 framebuffer, every service address pointing at a
// closed port on 127.0.0.1, device paths inside a temporary folder, and the working folder moved
// there so cache files never touch the checkout.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "main/app_context.hpp"
#include "platform/os/settings.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace wavelark::test {

inline std::shared_ptr<Settings> offline_settings(const std::string& root) {
    auto s = std::make_shared<Settings>();
    const std::string dead = "http://127.0.0.1:1";
    s->framebuffer_device = root + "/no-fb0";
    s->input_device_prefix = root + "/no-input/event";
    s->system_settings_file = root + "/system.json";
    s->volume_tool = root + "/systemval";
    s->volume_osd_script = root + "/show_volume_msg.sh";
    s->speaker_mute_switch = root + "/speaker-mute";
    s->background_marker = root + "/wavelark-bg";
    s->lyrics_cache_dir_sd = root + "/sd/lyrics";
    s->update_download_file = root + "/update_wavelark.zip";
    s->install_dir = root + "/install";
    s->itunes_rss_base = dead;
    s->lrclib_base = dead;
    s->update_server_base = "http://updates.invalid:1";
    return s;
}

// Tidal and every stream source pointing at a closed port, and no yt-dlp program to be found.
inline SourceSettings offline_sources(const std::string& root) {
    SourceSettings s;
    const std::string dead = "http://127.0.0.1:1";
    s.tidal.api_base = dead;
    s.tidal.image_base = dead;
    s.innertube.base = dead;
    s.innertube.origin = dead;
    s.invidious.instances = {dead};
    s.ytdlp.candidates = {root + "/no-yt-dlp"};
    return s;
}

// Changes the working folder for the fixture's lifetime.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedCwd() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

private:
    std::filesystem::path previous_;
};

// The headless framebuffer of a test: width x height pixels of the initial colour, no device.
inline Framebuffer test_framebuffer(size_t width, size_t height) {
    Framebuffer fb;
    fb.width = width;
    fb.height = height;
    fb.stride = width * 4;
    fb.buffer.assign(width * height, kInitialPixel);
    return fb;
}

// PATH leads to an empty folder: the player's by-name stop commands (killall, ps) and the desktop
// players are never found, so no test reaches a process it did not start. No input thread runs;
// a test sends its actions through `app.input_tx`. A test that checks the player's commands hands
// in its own tools and clock.
struct AppFixture {
    explicit AppFixture(size_t width = 1280, size_t height = 720) : AppFixture(test_framebuffer(width, height)) {}
    AppFixture(size_t width, size_t height, std::shared_ptr<ToolRunner> tools, std::shared_ptr<MonotonicClock> clock)
        : AppFixture(test_framebuffer(width, height), std::move(tools), std::move(clock)) {}
    explicit AppFixture(Framebuffer framebuffer, std::shared_ptr<ToolRunner> tools = process_tool_runner(),
                        std::shared_ptr<MonotonicClock> clock = system_monotonic_clock())
        : cwd(dir.path()),
          no_tools("PATH", dir / "empty-bin"),
          settings(offline_settings(dir.path())),
          app(make_app(runtime, setup(settings, offline_sources(dir.path()), std::move(framebuffer), std::move(tools),
                                      std::move(clock)))) {}

    static AppSetup setup(std::shared_ptr<Settings> settings, SourceSettings sources, Framebuffer framebuffer,
                          std::shared_ptr<ToolRunner> tools, std::shared_ptr<MonotonicClock> clock) {
        AppSetup s(std::move(settings), std::move(framebuffer), std::move(clock), std::move(tools));
        s.sources = std::move(sources);
        return s;
    }

    TempDir dir;
    ScopedCwd cwd;
    ScopedEnv no_tools;
    std::shared_ptr<Settings> settings;
    Runtime runtime;
    AppContext app;
};

}  // namespace wavelark::test
