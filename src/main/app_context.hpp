#pragma once
// Everything the main task owns for the whole run, wired in one place: make_app. Every member is
// made in the constructor, in the start-up order, and none is ever empty or replaced.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_player.hpp"
#include "engine/cover_art/cover_art.hpp"
#include "engine/stream_chain/stream_source.hpp"
#include "engine/stream_resolver/innertube.hpp"
#include "engine/stream_resolver/invidious.hpp"
#include "engine/stream_resolver/ytdlp.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "engine/trending/trending_store.hpp"
#include "framebuffer/framebuffer.hpp"
#include "graphics/graphics.hpp"
#include "input/input.hpp"
#include "main/app_message.hpp"
#include "main/startup_options.hpp"
#include "platform/os/interval_timer.hpp"
#include "platform/os/runtime.hpp"
#include "platform/os/rw_lock.hpp"
#include "platform/os/settings.hpp"
#include "records/job_env.hpp"
#include "ui/app_state.hpp"
#include "ui/screen_layout.hpp"

namespace wavelark {

// The settings of Tidal and of each stream source, each record defined beside its source.
struct SourceSettings {
    TidalSettings tidal;
    InnerTubeSettings innertube;
    InvidiousSettings invidious;
    YtDlpSettings ytdlp;
};

// What the program and the tests choose differently when the app is wired.
struct AppSetup {
    AppSetup(std::shared_ptr<const Settings> settings_, Framebuffer framebuffer_,
             std::shared_ptr<MonotonicClock> clock_, std::shared_ptr<ToolRunner> tools_)
        : settings(std::move(settings_)),
          framebuffer(std::move(framebuffer_)),
          clock(std::move(clock_)),
          tools(std::move(tools_)) {}

    std::shared_ptr<const Settings> settings;
    SourceSettings sources;
    Framebuffer framebuffer;  // already opened: the device, the emulator window or a test's own
    // The clock of the frame timer, the start-up guards, the player and the jobs.
    std::shared_ptr<MonotonicClock> clock;
    StartupOptions options;
    // The program starts the terminal thread (and the gamepad thread when `gamepad` is set); tests
    // send their actions through the context's own input sender instead.
    bool input_threads = false;
    bool gamepad = false;
    // The outside programs of the player and the jobs: the real ones (process_tool_runner) or a test's.
    std::shared_ptr<ToolRunner> tools;
};

struct AppContext {
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Runtime& runtime;
    JobEnv env;

    // Members are destroyed in reverse declaration order: the declaration order below is the
    // start-up order, and its reverse is the release order at a clean exit, the screenshot path
    // last ... the frame timer first. Keep it so.
    std::optional<std::string> screenshot_path;
    Framebuffer framebuffer;
    Graphics graphics;
    const ScreenLayout layout;  // of the screen's size, for the whole run
    InputSender input_tx;  // the emulator window's keys go in here
    InputReceiver input_rx;
    AudioPlayer player;
    const std::shared_ptr<TidalClient> tidal;
    const std::shared_ptr<RwLock<TrendingStore>> trending_store;
    const std::shared_ptr<const StreamSources> stream_sources;
    AppSender app_tx;
    AppReceiver app_rx;
    const std::shared_ptr<RwLock<CoverMap>> covers;
    const std::shared_ptr<PendingCovers> pending_covers;
    const std::shared_ptr<HttpClient> cover_client;
    AppState state;
    IntervalTimer frame_interval;

    MonotonicClock::Instant loop_started;
    size_t cols;
    size_t per_page;
    bool open_player;
    bool open_lyrics;
    bool running = true;

    // Runs a background job on the runtime; nothing waits for it.
    template <class F>
    void spawn(F&& job) {
        runtime.spawn(std::forward<F>(job));
    }

private:
    friend AppContext make_app(Runtime& runtime, AppSetup setup);
    AppContext(Runtime& rt, AppSetup setup, std::pair<InputSender, InputReceiver> input,
               std::pair<AppSender, AppReceiver> app_channel);
};

// The stream sources every started track asks, in this order; the first address wins.
std::shared_ptr<const StreamSources> make_stream_sources(const SourceSettings& settings, const JobEnv& env,
                                                         std::shared_ptr<const TidalClient> tidal);

// Builds the main task's context in the start-up order: the drawing context over the framebuffer,
// the input channel and threads, the player with the initial volume and the audio route, the shared
// records and HTTP clients, the app channel, the cover map, the screen state and the frame timer.
AppContext make_app(Runtime& runtime, AppSetup setup);

}  // namespace wavelark
