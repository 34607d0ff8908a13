#include "main/run_app.hpp"

#include <chrono>

#include "audio/device_audio.hpp"
#include "engine/trending/builtin_charts.hpp"
#include "engine/trending/chart_refresh.hpp"
#include "main/app_context.hpp"
#include "main/frame_loop.hpp"
#include "main/startup_options.hpp"
#include "main/track_start.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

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

}  // namespace

int run_app(Runtime& runtime, std::shared_ptr<const Settings> settings, std::vector<std::string> args) {
    write_banner();
    const StartupOptions options = parse_startup_options(args);
    if (options.show_version) {
        print_line(kVersionLine);
        return 0;
    }

    AppContext app(runtime, JobEnv{settings, runtime.cancel_token()});
    app.args = std::move(args);
    app.screenshot_path = options.screenshot_path;

    const FramebufferEnv fb_env = framebuffer_env_from_process(settings->framebuffer_device);
    app.framebuffer = open_framebuffer(fb_env);
    app.graphics = load_graphics(*app.framebuffer);

    // The gamepad is read only when the window is not forced and the device exists.
    app.input_rx = start_input(*settings, !simulator_forced(fb_env) && path_exists(settings->framebuffer_device));

    auto settings_text = read_file(settings->system_settings_file, kMaxSystemSettingsBytes);
    const uint32_t volume = initial_volume_percent(settings_text ? std::optional<std::string>(*settings_text) : std::nullopt);
    app.player = std::make_unique<AudioPlayer>(settings, volume);
    prepare_audio_route(*settings);
    apply_volume(*settings, app.player->volume_percent, false);

    app.tidal = make_tidal_client(app.env);
    app.trending_store = std::make_shared<RwLock<TrendingStore>>();
    app.resolver = make_stream_resolver(app.env);
    auto [app_tx, app_rx] = make_channel<AppMessage>(kAppChannelCapacity);
    app.app_tx = std::move(app_tx);
    app.app_rx = std::move(app_rx);
    app.covers = std::make_shared<CoverMap>();
    app.pending_covers = std::make_shared<PendingCovers>();
    app.cover_client = make_cover_client(app.env);
    app.open_player = options.open_player;
    app.open_lyrics = options.open_lyrics;

    load_chart_cache(app);
    spawn_stale_temp_sweep(app);
    app.state = AppState{};
    app.state.list = chart_list_for_vietnam(*app.trending_store->read());

    if (app.open_player || app.open_lyrics) {
        app.state.mode = AppMode::NowPlaying;
        app.state.lyrics_view = app.open_lyrics;
        if (!app.state.list.empty()) start_track_playback(clone_track(app.state.list.front()), app);
    }

    app.spawn([store = app.trending_store, tx = app.app_tx, env = app.env]() mutable {
        refresh_trending(std::move(store), std::move(tx), std::move(env));
    });

    app.running = true;
    app.frame_interval.emplace(std::chrono::milliseconds(16));
    app.loop_started = std::chrono::steady_clock::now();
    return run_frame_loop(app);
}

}  // namespace wavelark
