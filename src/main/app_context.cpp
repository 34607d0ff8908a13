#include "main/app_context.hpp"

#include "audio/device_audio.hpp"
#include "audio/system_volume.hpp"
#include "engine/stream_chain/preview_source.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"
#include "engine/tidal/tidal_stream.hpp"

namespace wavelark {
namespace {

constexpr auto kFramePeriod = std::chrono::milliseconds(16);

InputSender start_input_sources(const JobEnv& env, const AppSetup& setup, InputSender tx) {
    if (setup.input_threads) start_input_threads(*env.settings, setup.gamepad, tx, env.clock);
    return tx;
}

// The initial volume from the device's settings file, with the audio route prepared and that volume
// applied (without the on-screen display). Making the player record itself touches nothing, so it
// follows.
uint32_t prepare_audio(const JobEnv& env) {
    const uint32_t volume = read_initial_volume(*env.settings);
    prepare_audio_route(*env.settings, *env.tools);
    apply_volume(*env.settings, *env.tools, volume, false);
    return volume;
}

}  // namespace

AppContext::AppContext(Runtime& rt, AppSetup setup, std::pair<InputSender, InputReceiver> input,
                       std::pair<AppSender, AppReceiver> app_channel)
    : runtime(rt),
      env{setup.settings, rt.cancel_token(), std::move(setup.clock), std::move(setup.tools)},
      screenshot_path(std::move(setup.options.screenshot_path)),
      framebuffer(std::move(setup.framebuffer)),
      graphics(framebuffer),
      layout(screen_layout(graphics.canvas.width, graphics.canvas.height)),
      input_tx(start_input_sources(env, setup, std::move(input.first))),
      input_rx(std::move(input.second)),
      player(env.settings, prepare_audio(env), env.tools, env.clock),
      tidal(make_tidal_client(setup.sources.tidal, env)),
      trending_store(std::make_shared<RwLock<TrendingStore>>()),
      stream_sources(make_stream_sources(setup.sources, env, tidal)),
      app_tx(std::move(app_channel.first)),
      app_rx(std::move(app_channel.second)),
      covers(std::make_shared<RwLock<CoverMap>>()),
      pending_covers(std::make_shared<PendingCovers>()),
      cover_client(make_cover_client(env)),
      frame_interval(env.clock, kFramePeriod),
      loop_started(env.clock->now()),
      cols(static_cast<size_t>(layout.browser.cols)),
      per_page(static_cast<size_t>(layout.browser.per_page)),
      open_player(setup.options.open_player),
      open_lyrics(setup.options.open_lyrics) {}

std::shared_ptr<const StreamSources> make_stream_sources(const SourceSettings& settings, const JobEnv& env,
                                                         std::shared_ptr<const TidalClient> tidal) {
    return std::make_shared<const StreamSources>(StreamSources{
        make_tidal_stream_source(std::move(tidal)),  // the catalog, for ids of digits only
        make_stream_resolver({                        // full-length streams found by searching, cached
            make_innertube_source(settings.innertube, env),
            make_invidious_source(settings.invidious, env),
            make_ytdlp_source(settings.ytdlp, env),
        }, env.clock),
        make_preview_source(),  // the track's own 30-second preview
    });
}

AppContext make_app(Runtime& runtime, AppSetup setup) {
    // Empty channels touch nothing, so both are made here and handed to the members that keep them.
    return AppContext(runtime, std::move(setup), make_unbounded_channel<InputAction>(),
                      make_channel<AppMessage>(kAppChannelCapacity));
}

}  // namespace wavelark
