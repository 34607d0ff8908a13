#pragma once
// Everything the main task owns for the whole run. Members are destroyed in reverse declaration
// order, so the declaration order below is the reverse of the release order at a clean exit.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_player.hpp"
#include "engine/cover_art/cover_art.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "engine/trending/trending_store.hpp"
#include "framebuffer/framebuffer.hpp"
#include "graphics/graphics.hpp"
#include "input/input.hpp"
#include "main/app_message.hpp"
#include "main/app_state.hpp"
#include "main/job_env.hpp"
#include "platform/interval_timer.hpp"
#include "platform/runtime.hpp"

namespace wavelark {

struct AppContext {
    AppContext(Runtime& rt, JobEnv job_env) : runtime(rt), env(std::move(job_env)) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Runtime& runtime;
    JobEnv env;

    // Released last to first: (15) arguments ... (1) frame timer.
    std::vector<std::string> args;
    std::optional<std::string> screenshot_path;
    std::unique_ptr<Framebuffer> framebuffer;
    std::unique_ptr<Graphics> graphics;
    InputReceiver input_rx;
    std::unique_ptr<AudioPlayer> player;
    std::shared_ptr<TidalClient> tidal;
    std::shared_ptr<RwLock<TrendingStore>> trending_store;
    std::shared_ptr<StreamResolver> resolver;
    AppSender app_tx;
    AppReceiver app_rx;
    std::shared_ptr<CoverMap> covers;
    std::shared_ptr<PendingCovers> pending_covers;
    std::shared_ptr<HttpClient> cover_client;
    AppState state;
    std::optional<IntervalTimer> frame_interval;

    std::chrono::steady_clock::time_point loop_started{};
    size_t cols = 3;
    size_t per_page = 6;
    bool open_player = false;
    bool open_lyrics = false;
    bool running = false;

    // Runs a background job on the runtime; nothing waits for it.
    template <class F>
    void spawn(F&& job) {
        runtime.spawn(std::forward<F>(job));
    }
};

}  // namespace wavelark
