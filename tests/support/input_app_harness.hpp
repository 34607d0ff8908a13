#pragma once
// A main-task context for key handling tests: every address points at a closed port on 127.0.0.1,
// every path into a temporary folder, and PATH at an empty folder, so the player's by-name tools
// ("killall", "ps", "sh") and any curl a job would start never reach a process of this machine.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/app_context.hpp"
#include "platform/os/settings.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_system.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"
#include "ui/app_state.hpp"

namespace wavelark::test {

inline std::shared_ptr<Settings> input_test_settings(const TempDir& dir) {
    auto s = offline_settings(dir.path());
    // The device files and caches where these tests make or look for them.
    s->framebuffer_device = dir / "fb0";
    s->input_device_prefix = dir / "event";
    s->speaker_mute_switch = dir / "mute";
    s->ffmpeg_path = dir / "ffmpeg";
    s->chart_cache_file = dir / "cache/trending_cache.json";
    s->cover_cache_dir = dir / "cache/covers";
    s->lyrics_cache_dir_local = dir / "cache/lyrics";
    s->update_download_file = dir / "update.zip";
    s->update_server_base = "http://127.0.0.1:9";  // discard port: connections are refused
    return s;
}

inline AppSetup input_test_setup(const TempDir& dir, std::shared_ptr<Settings> settings,
                                 std::shared_ptr<MonotonicClock> clock) {
    AppSetup setup(std::move(settings), test_framebuffer(1024, 768), std::move(clock), process_tool_runner());
    setup.sources = offline_sources(dir.path());
    setup.sources.ytdlp.candidates = {dir / "yt-dlp"};
    return setup;
}

inline Track input_test_track(size_t n) {
    Track t;
    t.rank = n + 1;
    t.id = "t" + std::to_string(n);
    t.title = "Title " + std::to_string(n);
    t.artist = "Artist " + std::to_string(n);
    t.album = "Album";
    t.quality = "FLAC 24-bit";
    t.duration_secs = 240;
    return t;
}

inline std::vector<Track> input_test_tracks(size_t count) {
    std::vector<Track> tracks;
    for (size_t i = 0; i < count; ++i) tracks.push_back(input_test_track(i));
    return tracks;
}

// The context's clock is the fake system's: it moves only when a test (or a sleep of the player)
// moves it. It starts a minute after `loop_started`, long after the guards against the launching
// press are past; a test of the guards sets it back.
struct InputAppHarness {
    InputAppHarness()
        : path_guard("PATH", make_bin(dir)),
          settings(input_test_settings(dir)),
          app(make_app(runtime, input_test_setup(dir, settings, system.clock))) {
        system.advance(kLongAfterStart);
    }

    static constexpr std::chrono::seconds kLongAfterStart{60};

    static std::string make_bin(const TempDir& dir) {
        std::filesystem::create_directories(dir / "bin");
        return dir / "bin";
    }

    // Messages of type T that arrive within the timeout, up to `count` of them.
    template <class T>
    size_t wait_for_messages(size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) {
        size_t seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            if (auto message = app.app_rx.try_recv()) {
                if (std::holds_alternative<T>(*message)) ++seen;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return seen;
    }

    TempDir dir;
    FakeSystem system;  // its clock only: the outside programs are the real ones
    ScopedEnv path_guard;  // PATH holds only this folder's bin/
    std::shared_ptr<Settings> settings;
    Runtime runtime{64};
    AppContext app;  // released before the runtime shuts down
};

}  // namespace wavelark::test
