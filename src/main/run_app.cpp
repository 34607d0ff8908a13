#include "main/run_app.hpp"

#include "engine/trending/builtin_charts.hpp"
#include "engine/trending/chart_refresh.hpp"
#include "main/app_context.hpp"
#include "main/frame_loop.hpp"
#include "main/startup_options.hpp"
#include "main/track_start.hpp"
#include "platform/os/files.hpp"
#include "platform/os/log.hpp"
#include "updater/update_recovery.hpp"

namespace wavelark {
namespace {

void write_banner() {
    const std::string rule(54, '=');
    log_line(rule);
    log_line(" 🎵 Starting Native WAVELARK (TrimUI Smart Pro) ");
    log_line(" Audiophile Framebuffer • Native Gamepad • 0ms Lag");
    log_line(rule);
}

void load_chart_cache(AppContext& app) {
    auto text = read_file(app.env.settings->chart_cache_file, kMaxChartCacheBytes);
    if (!text) return;
    auto loaded = read_trending_store(*text);
    if (!loaded) return;
    log_line("[Trending] Loaded cached playlist: " + std::to_string(loaded->vietnam.size()) + " VN, " +
             std::to_string(loaded->global.size()) + " Global tracks");
    *app.trending_store->write() = std::move(*loaded);
}

// The folders where cache files are written through temporary files: the chart cache's and both
// lyrics folders. A run killed in mid-write leaves its temporary file there; the next run removes
// it in the background, so the first frame never waits on a large folder.
void spawn_stale_temp_sweep(AppContext& app) {
    app.spawn([settings = app.env.settings] {
        const std::string chart_folder = parent_folder(settings->chart_cache_file);
        for (const std::string& folder :
             {chart_folder.empty() ? std::string(".") : chart_folder, settings->lyrics_cache_dir_sd,
              settings->lyrics_cache_dir_local}) {
            (void)remove_stale_temp_files(folder);
        }
    });
}

// Staging files that older versions of the program left beside their targets, anywhere in the
// install folder (which on the handheld holds the growing caches too), are removed in the
// background for the same reason.
void spawn_scattered_staging_sweep(AppContext& app) {
    app.spawn([settings = app.env.settings, cancel = app.env.cancel] {
        (void)remove_scattered_staging_leftovers(*settings, cancel.get());
    });
}

}  // namespace

int run_app(Runtime& runtime, std::shared_ptr<const Settings> settings, std::shared_ptr<MonotonicClock> clock,
            const std::vector<std::string>& args) {
    write_banner();
    const StartupOptions options = parse_startup_options(args);
    if (options.show_version) {
        print_line(kVersionLine);
        return 0;
    }

    // An update that a kill or a power cut stopped midway is finished or undone before the screen,
    // the input and the jobs start: no later step reads a half-installed folder, and no install
    // from the update page meets the leftovers of the last one. It reads the install folder's own
    // names and the download's folder, never a subfolder: a few reads when there is nothing to do.
    (void)recover_interrupted_update(*settings);

    // The screen: the framebuffer device, else the emulator window.
    const FramebufferEnv fb_env = framebuffer_env_from_process(settings->framebuffer_device, clock);
    auto tools = process_tool_runner(clock);
    AppSetup setup(settings, std::move(*open_framebuffer(fb_env)), std::move(clock), std::move(tools));
    setup.options = options;
    setup.input_threads = true;
    // The gamepad is read only when the window is not forced and the device exists.
    setup.gamepad = !simulator_forced(fb_env) && path_exists(settings->framebuffer_device);
    AppContext app = make_app(runtime, std::move(setup));

    load_chart_cache(app);
    spawn_stale_temp_sweep(app);
    spawn_scattered_staging_sweep(app);
    app.state.list = chart_list_for_vietnam(*app.trending_store->read());

    if (app.open_player || app.open_lyrics) {
        app.state.mode = AppMode::NowPlaying;
        app.state.lyrics_view = app.open_lyrics;
        if (!app.state.list.empty()) start_track_playback(clone_track(app.state.list.front()), app);
    }

    app.spawn([store = app.trending_store, sink = app_sink<ChartLoaded>(app.app_tx), env = app.env]() mutable {
        refresh_trending(std::move(store), std::move(sink), std::move(env));
    });

    app.loop_started = app.env.clock->now();
    return run_frame_loop(app);
}

}  // namespace wavelark
