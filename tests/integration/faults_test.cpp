// Fault injection: every background job that talks to a service meets refused connections,
// silence, dripping answers, resets mid-body, bytes that are no protocol and endless bodies, and
// must end within its time limit without success and without holding more than its size cap.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "engine/cover_art/cover_art.hpp"
#include "engine/lyrics/lyrics_task.hpp"
#include "engine/stream_resolver/innertube.hpp"
#include "engine/stream_resolver/invidious.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"
#include "engine/stream_resolver/ytdlp.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "engine/tidal/tidal_search.hpp"
#include "engine/tidal/tidal_stream.hpp"
#include "engine/trending/chart_refresh.hpp"
#include "main/app_message.hpp"
#include "platform/os/files.hpp"
#include "platform/os/process.hpp"
#include "platform/os/rw_lock.hpp"
#include "support/app_fixture.hpp"
#include "support/binary_runner.hpp"
#include "support/reliability_fault_server.hpp"
#include "support/short_curl_limits.hpp"
#include "updater/update_check.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::FaultServer;
using test::TempDir;

// The time limit tests give the jobs whose limit comes from the settings. The dripping server
// sends a byte every 100 ms, well within it, so only a limit on the whole answer ends a drip.
constexpr auto kShortLimit = 400ms;
// Slack on top of a job's own limits for thread and process start-up under sanitizers.
constexpr auto kSlack = 10s;

// Runs `job` on its own thread; true when it returned within `bound`. A job that overruns is
// cancelled through `cancel` so the test still ends, and the overrun fails the test.
bool ends_within(const std::function<void()>& job, std::chrono::milliseconds bound, CancelToken& cancel) {
    auto done = std::async(std::launch::async, job);
    if (done.wait_for(bound) == std::future_status::ready) {
        done.get();
        return true;
    }
    cancel.cancel();
    done.wait();
    return false;
}

struct FaultEnv {
    TempDir dir;
    std::shared_ptr<Settings> settings;
    SourceSettings sources;
    std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>();

    explicit FaultEnv(const std::string& base)
        : settings(test::offline_settings(dir.path())), sources(test::offline_sources(dir.path())) {
        settings->itunes_rss_base = base;
        settings->lrclib_base = base;
        sources.tidal.api_base = base;
        sources.tidal.image_base = base;
        sources.invidious.instances = {base, base};
        settings->chart_cache_file = dir / "cache/trending_cache.json";
        settings->cover_cache_dir = dir / "cache/covers";
        settings->lyrics_cache_dir_local = dir / "cache/lyrics";
        settings->chart_http.timeout = kShortLimit;
        settings->lyrics_http.timeout = kShortLimit;
        settings->cover_http.timeout = kShortLimit;
    }
    JobEnv env() const { return JobEnv{settings, cancel, system_monotonic_clock(), process_tool_runner()}; }
};

std::shared_ptr<TidalClient> short_tidal(const TidalSettings& settings, const JobEnv& env) {
    auto tidal = make_tidal_client(settings, env);
    HttpClientConfig config = http_client_config(settings.http, env.cancel);  // keeps the real size cap
    config.timeout = kShortLimit;
    tidal->client = std::make_unique<HttpClient>(config);
    return tidal;
}

class FaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTest, ChartRefreshEndsAndKeepsTheStore) {
    FaultServer server(GetParam());
    FaultEnv f(server.http_url());
    auto store = std::make_shared<RwLock<TrendingStore>>();
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    ASSERT_TRUE(ends_within([&] { refresh_trending(store, app_sink<ChartLoaded>(tx), f.env()); }, kShortLimit + kSlack, *f.cancel));
    EXPECT_EQ(*store->read(), TrendingStore{});
    EXPECT_EQ(rx.size(), 0u);
    EXPECT_FALSE(path_exists(f.settings->chart_cache_file));
    EXPECT_LT(server.most_bytes_sent(), (8u << 20) + (32u << 20));
}

TEST_P(FaultTest, LyricsJobEndsWithoutLines) {
    FaultServer server(GetParam());
    FaultEnv f(server.http_url());
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    // Two requests, one after the other.
    ASSERT_TRUE(ends_within([&] { lyrics_task("Unknown Song", "Nobody", "t1", 200u, app_sink<LyricsLoaded>(tx), f.env()); },
                            2 * kShortLimit + kSlack, *f.cancel));
    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value());
    ASSERT_TRUE(std::holds_alternative<LyricsLoaded>(*message));
    EXPECT_EQ(std::get<LyricsLoaded>(*message).lines, nullptr);
    EXPECT_LT(server.most_bytes_sent(), (2u << 20) + (32u << 20));
}

TEST_P(FaultTest, CoverJobEndsAndLeavesThePendingSet) {
    FaultServer server(GetParam());
    FaultEnv f(server.http_url());
    CoverShared shared{std::make_shared<RwLock<CoverMap>>(), std::make_shared<PendingCovers>(), make_cover_client(f.env()),
                       system_monotonic_clock()};
    const std::string url = server.http_url() + "/cover.jpg";
    shared.pending->urls.insert(url);
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    ASSERT_TRUE(ends_within([&] { fetch_cover(url, shared, app_sink<CoverLoaded>(tx), f.settings->cover_cache_dir); }, kShortLimit + kSlack,
                            *f.cancel));
    EXPECT_TRUE(shared.pending->urls.empty());
    EXPECT_TRUE(shared.covers->read()->images.empty());
    EXPECT_EQ(rx.size(), 0u);
    EXPECT_LT(server.most_bytes_sent(), (16u << 20) + (32u << 20));
}

TEST_P(FaultTest, TidalSearchAndPlaybackInfoFail) {
    FaultServer server(GetParam());
    FaultEnv f(server.http_url());
    auto tidal = short_tidal(f.sources.tidal, f.env());
    Result<std::vector<Track>> found = std::vector<Track>{};
    Result<std::string> stream = std::string();
    ASSERT_TRUE(ends_within([&] { found = fetch_tidal_search(*tidal, "query"); }, kShortLimit + kSlack, *f.cancel));
    ASSERT_TRUE(ends_within([&] { stream = fetch_tidal_stream_url(*tidal, "123"); }, kShortLimit + kSlack, *f.cancel));
    EXPECT_FALSE(found.has_value());
    EXPECT_FALSE(stream.has_value());
    EXPECT_LT(server.most_bytes_sent(), (8u << 20) + (32u << 20));
}

TEST_P(FaultTest, InvidiousTriesEveryInstanceAndFindsNothing) {
    FaultServer server(GetParam());
    FaultEnv f(server.http_url());
    HttpClientConfig config = http_client_config(f.sources.invidious.http, f.cancel);  // keeps the real size cap
    config.timeout = kShortLimit;
    const HttpClient client(config);
    std::optional<std::string> url = "unset";
    // Two instances, one search each (the video request never comes).
    ASSERT_TRUE(ends_within([&] { url = resolve_via_invidious(client, f.sources.invidious.instances, "song"); },
                            2 * kShortLimit + kSlack, *f.cancel));
    EXPECT_FALSE(url.has_value());
    EXPECT_LT(server.most_bytes_sent(), (8u << 20) + (32u << 20));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         ::testing::Values(Fault::Refused, Fault::Silent, Fault::Drip, Fault::ResetMidBody,
                                           Fault::Garbage, Fault::Huge),
                         [](const auto& param_info) { return std::string(test::fault_name(param_info.param)); });

// HTTPS to a peer that answers the TLS hello with noise, or never answers it.
TEST(FaultTls, BrokenHandshakesFailWithinTheLimit) {
    for (Fault fault : {Fault::Garbage, Fault::Silent}) {
        SCOPED_TRACE(test::fault_name(fault));
        FaultServer server(fault);
        FaultEnv f(server.https_url());
        auto tidal = short_tidal(f.sources.tidal, f.env());
        Result<std::vector<Track>> found = std::vector<Track>{};
        ASSERT_TRUE(ends_within([&] { found = fetch_tidal_search(*tidal, "query"); }, kShortLimit + kSlack, *f.cancel));
        ASSERT_FALSE(found.has_value());
        EXPECT_FALSE(found.error().message.empty());
        CoverShared shared{std::make_shared<RwLock<CoverMap>>(), std::make_shared<PendingCovers>(), make_cover_client(f.env()),
                           system_monotonic_clock()};
        auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
        ASSERT_TRUE(ends_within([&] { fetch_cover(server.https_url() + "/c.jpg", shared, app_sink<CoverLoaded>(tx), f.settings->cover_cache_dir); },
                                kShortLimit + kSlack, *f.cancel));
        EXPECT_TRUE(shared.covers->read()->images.empty());
        EXPECT_GE(server.connections(), 2);
    }
}

TEST(FaultLimits, EndlessBodiesStopAtEachClientsCap) {
    FaultServer server(Fault::Huge);
    FaultEnv f(server.http_url());
    struct Case {
        const char* kind;
        HttpClientConfig config;
    };
    const Case cases[] = {
        {"tidal", http_client_config(f.sources.tidal.http, f.cancel)},
        {"resolver", http_client_config(f.sources.invidious.http, f.cancel)},
        {"cover", make_cover_client(f.env())->config()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_LE(c.config.max_body_bytes, 16u << 20);
        HttpClientConfig config = c.config;
        config.timeout = 120s;  // the cap, not the clock, must end it even in a slow build
        const HttpClient client(config);
        auto answer = client.get(server.http_url() + "/x");
        ASSERT_FALSE(answer.has_value());
        EXPECT_NE(answer.error().message.find("larger than"), std::string::npos) << answer.error().message;
    }
}

// The lyrics job against a server that never answers gives up by itself, without the cancel token,
// after its limit from the settings (5 s a request unless set, two requests), not before.
TEST(FaultLimits, LyricsJobHonoursItsRealLimit) {
    EXPECT_EQ(Settings{}.lyrics_http.timeout, 5s);
    FaultServer server(Fault::Silent);
    FaultEnv f(server.http_url());
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(ends_within([&] { lyrics_task("Unknown Song", "Nobody", "t1", std::nullopt, app_sink<LyricsLoaded>(tx), f.env()); },
                            2 * kShortLimit + kSlack, *f.cancel));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * kShortLimit);
    EXPECT_FALSE(f.cancel->cancelled());
    EXPECT_EQ(server.connections(), 2);
    auto message = rx.try_recv();
    ASSERT_TRUE(message.has_value() && std::holds_alternative<LyricsLoaded>(*message));
    EXPECT_EQ(std::get<LyricsLoaded>(*message).lines, nullptr);
}

// The jobs that run curl rest on curl's own limits: InnerTube's search asks curl for 8 s at most
// (the player request never comes), and each of the two update catalog sources for 8 s at most;
// the process guard around each run lies beyond. The real curl runs with that limit shortened, so
// the runs end on curl's own limit (its exit status 28), never on the guard or the cancel token.
TEST(FaultLimits, CurlJobsHonourTheirRealLimits) {
    FaultServer server(Fault::Silent);
    TempDir dir;
    auto settings = test::offline_settings(dir.path());
    InnerTubeSettings innertube = test::offline_sources(dir.path()).innertube;
    innertube.base = server.http_url();
    settings->update_server_base = server.https_url();
    CancelToken cancel;
    test::ShortCurlLimits tools("0.4");
    std::optional<std::string> url = "unset";
    ASSERT_TRUE(ends_within([&] { url = innertube_lookup(innertube, "song", &cancel, tools); }, kSlack, cancel));
    EXPECT_FALSE(url.has_value());
    EXPECT_EQ(server.connections(), 1);

    std::optional<UpdateInfo> info;
    ASSERT_TRUE(ends_within([&] { info = check_update(*settings, &cancel, tools); }, kSlack, cancel));
    EXPECT_FALSE(info.has_value());
    EXPECT_FALSE(cancel.cancelled());
    EXPECT_EQ(server.connections(), 3);

    const auto runs = tools.runs();
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.asked.back());
        const auto limit = std::find(run.asked.begin(), run.asked.end(), "--max-time");
        ASSERT_NE(limit, run.asked.end());
        ASSERT_NE(limit + 1, run.asked.end());
        EXPECT_EQ(*(limit + 1), "8");
        EXPECT_GT(run.limits.timeout, 8s);  // the guard only backs curl up
        ASSERT_TRUE(run.outcome.has_value());
        EXPECT_FALSE(run.outcome->timed_out);
        EXPECT_TRUE(WIFEXITED(run.outcome->status));
        EXPECT_EQ(WEXITSTATUS(run.outcome->status), test::kCurlTimedOut);
    }
}

// A child that never stops talking is killed at the cap instead of filling memory.
TEST(FaultLimits, ChildOutputIsCapped) {
    auto run = run_process({"/bin/sh", "-c", "while :; do echo 0123456789abcdef0123456789abcdef; done"}, *system_monotonic_clock(), 60s, nullptr,
                           1u << 20);
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->too_large);
    EXPECT_LE(run->out.size(), 1u << 20);
    EXPECT_FALSE(exited_successfully(run->status));

    auto small = run_process({"/bin/sh", "-c", "echo hello"}, *system_monotonic_clock(), 60s, nullptr, 1u << 20);
    ASSERT_TRUE(small.has_value());
    EXPECT_FALSE(small->too_large);
    EXPECT_EQ(small->out, "hello\n");
}

TEST(FaultLimits, EndlessYtdlpOutputGivesNoAddress) {
    TempDir dir;
    const std::string tool = dir / "yt-dlp";
    {
        std::ofstream script(tool);
        script << "#!/bin/sh\nwhile :; do echo 'noise noise noise noise noise noise noise noise'; done\n";
    }
    ::chmod(tool.c_str(), 0755);
    CancelToken cancel;
    std::optional<std::string> url = "unset";
    ASSERT_TRUE(ends_within([&] { url = resolve_via_ytdlp("song", {tool}, &cancel, *process_tool_runner()); },
                            kSlack + kSlack, cancel));
    EXPECT_FALSE(url.has_value());
}

// The real program with every request sent to a proxy that never answers: the screenshot frame is
// drawn and the program ends with status 0 while its jobs still wait.
TEST(FaultBinary, ExitsCleanlyWhileRequestsHang) {
    FaultServer proxy(Fault::Silent);
    TempDir dir;
    const std::string address = proxy.http_url();
    const std::string env = "SDL_VIDEODRIVER=dummy HTTPS_PROXY=" + address + " https_proxy=" + address +
                            " HTTP_PROXY=" + address + " http_proxy=" + address + " ALL_PROXY=" + address +
                            " NO_PROXY= no_proxy=";
    // The chart refresh alone would wait 30 s a feed if the exit waited for it: past 25 s the run
    // is killed and counts as failed.
    auto run = test::run_binary(dir.path(), env, "--screenshot shot.png", "", "< /dev/null", 25s);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(path_exists(dir / "shot.png"));
}

}  // namespace
}  // namespace wavelark
