// The stream job end to end: Tidal's manifest, the resolver with its cache and sources, the preview.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/stream_chain/stream_chain.hpp"
#include "engine/stream_resolver/stream_resolver.hpp"
#include "main/app_context.hpp"
#include "main/app_message.hpp"
#include "platform/formats/json.hpp"
#include "platform/os/runtime.hpp"
#include "support/case_name.hpp"
#include "support/fake_system.hpp"
#include "support/sources_support.hpp"

namespace wavelark {
namespace {

using test::ScopedEnv;
using test::SourcesServer;
using test::TempDir;

// Runs stream_url_task and resolve_stream against a fixture in which one local server answers the
// Tidal playback-info and Invidious routes. The fixture points InnerTube's curl and yt-dlp at fake
// scripts in a temp directory that can be rewritten. Sources come from make_stream_sources as in
// the app: Tidal, then the resolver (kept as resolver_ for direct calls and cache checks), then
// the preview. By default Tidal returns a valid manifest while curl, yt-dlp and Invidious all
// fail, so each test turns on only what it exercises. The resolver cache is timed by the fake
// system clock, which tests step forward instead of waiting.
constexpr const char* kTidalUrl = "https://tidal-cdn.example/77646168.flac?token=abc";
constexpr const char* kInnerTubeUrl = "https://rr.example/videoplayback?itag=140";
constexpr const char* kInvidiousUrl = "https://inv.example/videoplayback?itag=251";
constexpr const char* kYtDlpUrl = "https://rr.example/videoplayback?via=ytdlp";

// {"urls":["https://tidal-cdn.example/77646168.flac?token=abc"],"mimeType":"audio/flac"}
constexpr const char* kManifest =
    "eyJ1cmxzIjpbImh0dHBzOi8vdGlkYWwtY2RuLmV4YW1wbGUvNzc2NDYxNjguZmxhYz90b2tlbj1hYmMiXSwibWltZVR5cGUiOiJhdWRpby9mbGFjIn0=";

class StreamSourcesTest : public testing::Test {
protected:
    // Routes are registered before start. The Invidious video route ignores any state and always
    // offers one audio format with kInvidiousUrl, so whether Invidious succeeds depends only on
    // invidious_ok_ in the search route.
    void SetUp() override {
        server_.http().Get(R"(/v1/tracks/(\d*)/playbackinfopostpaywall/v4)",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               // Tidal state is guarded because this handler runs on a server
                               // thread while tests call set_tidal and tidal_targets.
                               std::lock_guard lock(mutex_);
                               tidal_targets_.push_back(req.target);
                               res.status = tidal_status_;
                               res.set_content(tidal_body_, "application/json");
                           });
        server_.http().Get("/inv/api/v1/search", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++invidious_hits_;
            invidious_agent_ = req.get_header_value("User-Agent");
            res.status = invidious_ok_ ? 200 : 503;
            res.set_content(R"([{"type":"video","videoId":"Llw9Q6akRo4"}])", "application/json");
        });
        server_.http().Get("/inv/api/v1/videos/Llw9Q6akRo4", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(R"({"adaptiveFormats":[{"type":"audio/webm","bitrate":"160000","url":")") +
                                kInvidiousUrl + R"("}]})",
                            "application/json");
        });
        server_.start();

        // Minimal answers for the curl script: one video id in the search and one itag 140 format
        // in the player.
        test::write_text_file(dir_ / "search.json", R"({"contents":[{"videoWithContextRenderer":{"videoId":"Llw9Q6akRo4"}}]})");
        test::write_text_file(dir_ / "player.json", std::string(R"({"streamingData":{"adaptiveFormats":[{"itag":140,"url":")") +
                                                           kInnerTubeUrl + R"("}]}})");
        set_curl(false);
        set_ytdlp(false);

        SourceSettings sources;
        sources.tidal.api_base = server_.base_url();
        sources.tidal.client_token = "TestToken0123456";
        sources.innertube.base = "https://yt.example";
        sources.innertube.curl_program = dir_ / "curl";
        sources.invidious.instances = {server_.base_url() + "/inv"};
        // With no candidates, yt-dlp can only be found through YT_DLP_PATH, which ytdlp_env_
        // points at the fake script.
        sources.ytdlp.candidates = {};
        // The fake system's clock goes into JobEnv; CacheEntriesLastUnderThreeHours shows that
        // cache stamps follow it.
        env_ = JobEnv{std::make_shared<Settings>(), std::make_shared<CancelToken>(), system_.clock,
                      process_tool_runner()};
        tidal_ = make_tidal_client(sources.tidal, env_);
        // The app's own list: Tidal, the resolver, the preview.
        sources_ = make_stream_sources(sources, env_, tidal_);
        // The tests depend on this order, with the resolver at index 1.
        ASSERT_EQ(sources_->size(), 3u);
        resolver_ = std::dynamic_pointer_cast<const StreamResolver>(sources_->at(1));
        ASSERT_NE(resolver_, nullptr);
    }
    // server_ is declared first and so destroyed last, after the fields its handlers use, which is
    // why it is stopped here explicitly.
    void TearDown() override {
        // Closing the clients' idle connections first lets the server stop at once.
        tidal_.reset();
        resolver_.reset();
        sources_.reset();
        server_.stop();
    }

    // Rewrites the script in place. When working it answers by its last argument, the same way
    // FakeCurl does; otherwise it exits 7. Both versions log to curl.log, so curl_runs counts runs
    // across rewrites.
    void set_curl(bool works) {
        test::write_fake_program(dir_ / "curl",
                                 works ? "for a; do last=$a; done\ncd '" + dir_.path() +
                                             "'\ncase \"$last\" in *search*) cat search.json;; *) cat player.json;; esac"
                                       : "exit 7",
                                 dir_ / "curl.log");
    }
    // The working version prints kYtDlpUrl as its single line; the failing one exits 1. Both log
    // to ytdlp.log.
    void set_ytdlp(bool works) {
        test::write_fake_program(dir_ / "yt-dlp", works ? std::string("echo '") + kYtDlpUrl + "'" : "exit 1",
                                 dir_ / "ytdlp.log");
    }
    size_t curl_runs() const {
        auto lines = test::read_lines(dir_ / "curl.log");
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), "--end--"));
    }
    size_t ytdlp_runs() const {
        auto lines = test::read_lines(dir_ / "ytdlp.log");
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), "--end--"));
    }
    std::vector<std::string> tidal_targets() {
        std::lock_guard lock(mutex_);
        return tidal_targets_;
    }
    // Changed under the mutex because the Tidal handler reads these on a server thread.
    void set_tidal(int status, std::string body) {
        std::lock_guard lock(mutex_);
        tidal_status_ = status;
        tidal_body_ = std::move(body);
    }

    // Runs the job on a runtime pool thread, as the application does, and returns its one message.
    std::optional<AppMessage> run_task(Track track) {
        // The sender goes into the job's sink; the loop below waits for the one message to arrive
        // in rx.
        auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
        {
            // The runtime lives only inside this block, so it is gone before rx is read.
            Runtime runtime(4);
            runtime.spawn([track = std::move(track), sources = sources_, tx = tx]() mutable {
                stream_url_task(std::move(track), std::move(sources), app_sink<StreamTaskResult>(std::move(tx)));
            });
            // Wait for the answer (bounded, so a broken job fails the test instead of hanging it).
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Polls every 2 ms until a message is queued or 60 seconds have passed.
            while (rx.size() == 0 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        auto message = rx.try_recv();
        // A second try_recv must find nothing, since the job sends exactly one message.
        EXPECT_FALSE(rx.try_recv().has_value()) << "exactly one message";
        return message;
    }

    // The title and artist carry decorations (a track number, a parenthesised suffix, "& Friends")
    // that the resolver strips: kQuery and the expected stderr lines show the cleaned "artist
    // title" form.
    static Track track(std::string id, std::optional<std::string> preview = std::nullopt) {
        Track t;
        t.id = std::move(id);
        t.title = "03 - Lạc Trôi (Official Music Video)";
        t.artist = "Sơn Tùng M-TP & Friends";
        t.preview_url = std::move(preview);
        t.duration_secs = 233;
        return t;
    }

    SourcesServer server_;
    TempDir dir_;
    // Declared after dir_ so that the path exists to build it; it keeps YT_DLP_PATH on the fake
    // script for the whole test.
    ScopedEnv ytdlp_env_{"YT_DLP_PATH", dir_ / "yt-dlp"};
    std::mutex mutex_;
    int tidal_status_ = 200;
    std::string tidal_body_ = std::string(R"({"trackId":77646168,"manifestMimeType":"application/vnd.tidal.bts","manifest":")") +
                              kManifest + "\"}";
    std::vector<std::string> tidal_targets_;
    int invidious_hits_ = 0;
    std::string invidious_agent_;
    bool invidious_ok_ = false;
    test::FakeSystem system_;  // its clock only: the cache's lifetime is stepped, never waited for
    JobEnv env_;
    std::shared_ptr<TidalClient> tidal_;
    std::shared_ptr<const StreamSources> sources_;
    std::shared_ptr<const StreamResolver> resolver_;
};

const std::string kQuery = "Sơn Tùng M-TP Lạc Trôi";
// The cache key is the lowercased "artist - title" after the same cleaning.
// ResolverCachesTheInnerTubeAnswer shows a different spelling with "[Lyric Video]" and a "/ X"
// artist suffix mapping to it too.
const std::string kKey = "sơn tùng m-tp - lạc trôi";

// A numeric id reaches Tidal and its manifest gives the URL. Nothing is printed and curl never
// runs.
TEST_F(StreamSourcesTest, TidalManifestWinsWithoutAskingTheResolver) {
    testing::internal::CaptureStderr();
    auto message = run_task(track("77646168"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(message.has_value());
    auto* ready = std::get_if<StreamReady>(&*message);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->url, kTidalUrl);
    // The message carries back the same track it was asked for.
    EXPECT_EQ(ready->track, track("77646168"));
    // One request, asking for HI_RES_LOSSLESS quality, STREAM mode and FULL presentation.
    EXPECT_EQ(tidal_targets(), (std::vector<std::string>{
                                   "/v1/tracks/77646168/playbackinfopostpaywall/v4?audioquality=HI_RES_LOSSLESS"
                                   "&playbackmode=STREAM&assetpresentation=FULL"}));
    EXPECT_EQ(curl_runs(), 0u);
}

struct TidalFailure {
    const char* name;
    int status;
    std::string body;
};

class StreamTidalFailureTest : public StreamSourcesTest, public testing::WithParamInterface<TidalFailure> {};

// Each failing Tidal answer leads on to the resolver, with exactly one Tidal request and no Tidal
// line on stderr; only the three resolver lines appear.
TEST_P(StreamTidalFailureTest, FallsBackToTheResolverSilently) {
    set_tidal(GetParam().status, GetParam().body);
    set_curl(true);
    testing::internal::CaptureStderr();
    auto message = run_task(track("123456"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(message.has_value());
    auto* ready = std::get_if<StreamReady>(&*message);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->url, kInnerTubeUrl);
    EXPECT_EQ(tidal_targets().size(), 1u);
    EXPECT_EQ(err, "[stream_resolver] Resolving stream via InnerTube for '" + kQuery + "'...\n"
                   "[InnerTube] Found videoId: Llw9Q6akRo4 for query: " + kQuery + "\n"
                   "[stream_resolver] \u2713 InnerTube resolved in < 1s for '" + kQuery + "'!\n");
}

// The cases cover HTTP errors, a manifest of the wrong type or missing, a manifest that is not the
// expected JSON (the XML case by its name), one without base64 padding, an empty urls list, and a
// body that isn't JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamTidalFailureTest,
    testing::Values(TidalFailure{"unauthorized", 401, R"({"status":401,"subStatus":11002})"},
                    TidalFailure{"not_found", 404, ""},
                    TidalFailure{"manifest_number", 200, R"({"manifest":12})"},
                    TidalFailure{"manifest_missing", 200, R"({"trackId":1})"},
                    TidalFailure{"xml_manifest", 200, R"({"manifest":"PE1QRC8+"})"},
                    TidalFailure{"unpadded", 200, R"({"manifest":"eyJ1cmxzIjpbXX0"})"},
                    TidalFailure{"empty_urls", 200, R"({"manifest":"eyJ1cmxzIjpbXX0="})"},
                    TidalFailure{"not_json", 200, "<html>"}),
    test::case_name);

// An id that isn't all digits never reaches Tidal; the answer comes from the resolver.
TEST_F(StreamSourcesTest, NonDigitIdSkipsTidal) {
    set_curl(true);
    testing::internal::CaptureStderr();
    auto message = run_task(track("g1"));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(message && std::holds_alternative<StreamReady>(*message));
    EXPECT_EQ(std::get<StreamReady>(*message).url, kInnerTubeUrl);
    EXPECT_TRUE(tidal_targets().empty());
}

// The empty id still asks Tidal with an empty path segment, which the route's \d* accepts, and the
// default manifest answers.
TEST_F(StreamSourcesTest, EmptyIdAsksTidalWithAnEmptySegment) {
    auto message = run_task(track(""));
    ASSERT_TRUE(message && std::holds_alternative<StreamReady>(*message));
    EXPECT_EQ(std::get<StreamReady>(*message).url, kTidalUrl);
    ASSERT_EQ(tidal_targets().size(), 1u);
    EXPECT_TRUE(tidal_targets()[0].starts_with("/v1/tracks//playbackinfopostpaywall/v4?"));
}

// With Tidal failing and curl, Invidious and yt-dlp off by default, the preview URL is returned
// after the "exhausted" line.
TEST_F(StreamSourcesTest, PreviewWhenEverySourceFails) {
    set_tidal(401, "");
    testing::internal::CaptureStderr();
    auto message = run_task(track("1", "https://preview.example/30s.m4a"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(message && std::holds_alternative<StreamReady>(*message));
    EXPECT_EQ(std::get<StreamReady>(*message).url, "https://preview.example/30s.m4a");
    EXPECT_NE(err.find("[stream_resolver] \u26A0\uFE0F Full-length resolvers exhausted for '" + kQuery + "'\n"),
              std::string::npos);

    // An empty preview string still gives StreamReady, with an empty URL, rather than an error.
    auto empty = run_task(track("g2", ""));
    ASSERT_TRUE(empty && std::holds_alternative<StreamReady>(*empty));
    EXPECT_EQ(std::get<StreamReady>(*empty).url, "");
}

// With no preview at all, the job sends PlaybackError with this fixed text.
TEST_F(StreamSourcesTest, PlaybackErrorWithoutPreview) {
    set_tidal(500, "");
    testing::internal::CaptureStderr();
    auto message = run_task(track("42"));
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(message && std::holds_alternative<PlaybackError>(*message));
    EXPECT_EQ(std::get<PlaybackError>(*message).text, "Không tìm thấy luồng âm thanh");
}

// The receiver is closed before the call, so the job's one send has nowhere to go.
TEST_F(StreamSourcesTest, GoneReceiverIsIgnored) {
    auto [tx, rx] = make_channel<AppMessage>(kAppChannelCapacity);
    rx.close();
    stream_url_task(track("77646168"), sources_, app_sink<StreamTaskResult>(tx));  // neither blocks nor throws
    SUCCEED();
}

// The resolver's order, lines and cache.

TEST_F(StreamSourcesTest, ResolverCachesTheInnerTubeAnswer) {
    // Two curl runs: the search and the player request.
    set_curl(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "03 - Lạc Trôi (Official Music Video)", "Sơn Tùng M-TP & Friends"),
              kInnerTubeUrl);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(curl_runs(), 2u);
    {
        auto cache = resolver_->cache->read();
        ASSERT_EQ(cache->size(), 1u);
        EXPECT_EQ(cache->begin()->first, kKey);
        EXPECT_EQ(cache->begin()->second.url, kInnerTubeUrl);
    }
    // Another spelling of the same song answers from the cache, on standard output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The cleaned key matches, so the answer comes from the cache with nothing on stderr and no
    // new curl run.
    EXPECT_EQ(resolve_stream(*resolver_, "LẠC TRÔI [Lyric Video]", " Sơn Tùng M-TP / X"), kInnerTubeUrl);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[stream_resolver] Cache hit for key: " + kKey + "\n");
    EXPECT_EQ(curl_runs(), 2u);
}

// curl exits 7, so InnerTube fails; its start line is printed but its failure isn't, Invidious
// answers and yt-dlp isn't tried.
TEST_F(StreamSourcesTest, ResolverFallsBackToInvidiousThenYtDlp) {
    invidious_ok_ = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP"), kInvidiousUrl);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stream_resolver] Resolving stream via InnerTube for '" + kQuery + "'...\n"
              "[stream_resolver] \u2713 Invidious fallback resolved for '" + kQuery + "'\n");
    EXPECT_EQ(ytdlp_runs(), 0u);
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(invidious_agent_, "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36");
    }

    // For a new song, with Invidious now failing, yt-dlp answers, leaving two cache entries.
    invidious_ok_ = false;
    set_ytdlp(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "Hãy Trao Cho Anh", "Sơn Tùng M-TP"), kYtDlpUrl);
    const std::string query = "Sơn Tùng M-TP Hãy Trao Cho Anh";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stream_resolver] Resolving stream via InnerTube for '" + query + "'...\n"
              "[stream_resolver] Resolving audio via fallback yt-dlp (" + dir_ / "yt-dlp" + ") for '" + query +
                  "'...\n"
              "[stream_resolver] \u2713 yt-dlp resolved stream for '" + query + "'!\n");
    EXPECT_EQ(resolver_->cache->read()->size(), 2u);
}

// Each source is tried exactly once and nothing is cached. resolve_stream calls the resolver
// directly, so Tidal is not involved.
TEST_F(StreamSourcesTest, ExhaustionStoresNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP"), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stream_resolver] Resolving stream via InnerTube for '" + kQuery + "'...\n"
              "[stream_resolver] Resolving audio via fallback yt-dlp (" + dir_ / "yt-dlp" + ") for '" + kQuery +
                  "'...\n"
              "[stream_resolver] \u26A0\uFE0F Full-length resolvers exhausted for '" + kQuery + "'\n");
    EXPECT_TRUE(resolver_->cache->read()->empty());
    EXPECT_EQ(curl_runs(), 1u);
    EXPECT_EQ(invidious_hits_, 1);
    EXPECT_EQ(ytdlp_runs(), 1u);
}

// The resolver's clock stamps each entry and ages it: the same key is asked again, the clock stepped
// between the asks.
TEST_F(StreamSourcesTest, CacheEntriesLastUnderThreeHours) {
    set_curl(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP"), kInnerTubeUrl);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(resolver_->cache->read()->at(kKey).resolved_at, system_.now());
    const size_t lookup_runs = curl_runs();
    ASSERT_GT(lookup_runs, 0u);

    system_.advance(std::chrono::seconds(10799));
    set_curl(false);  // a lookup now would find nothing: only the cache can answer
    testing::internal::CaptureStdout();
    EXPECT_EQ(resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP"), kInnerTubeUrl);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[stream_resolver] Cache hit for key: " + kKey + "\n");
    EXPECT_EQ(curl_runs(), lookup_runs);

    system_.advance(std::chrono::seconds(1));  // three hours to the tick: the entry no longer answers
    set_ytdlp(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP"), kYtDlpUrl);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The miss ran curl once more (only the search, which fails on exit 7) before yt-dlp answered.
    // The entry is then replaced with the new URL and the current time.
    EXPECT_EQ(curl_runs(), lookup_runs + 1);
    auto cache = resolver_->cache->read();
    ASSERT_EQ(cache->size(), 1u);
    EXPECT_EQ(cache->at(kKey).url, kYtDlpUrl);
    EXPECT_EQ(cache->at(kKey).resolved_at, system_.now());
}

// A four-hour-old entry is ignored, and when every source then fails, the entry is neither
// overwritten nor removed.
TEST_F(StreamSourcesTest, ExpiredEntryStaysWhenTheResolveFails) {
    const auto old = system_.now() - std::chrono::hours(4);
    (*resolver_->cache->write())[kKey] = CachedStream{"https://old.example/a", old};
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP"), std::nullopt);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(resolver_->cache->read()->at(kKey).resolved_at, old);
}

// Four threads miss at the same time. Each must still get the URL, and the map keeps one entry for
// the key; no merging of the lookups is assumed.
TEST_F(StreamSourcesTest, ConcurrentResolvesOfOneKeyEachRunAndOneEntryRemains) {
    set_curl(true);
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (resolve_stream(*resolver_, "Lạc Trôi", "Sơn Tùng M-TP") == kInnerTubeUrl) ++found;
        });
    }
    for (auto& t : threads) t.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(found.load(), 4);
    EXPECT_EQ(resolver_->cache->read()->size(), 1u);
}

// Checks the Invidious client defaults (mobile user agent, 8 second timeout, HTTP/1 only) and that
// a new resolver starts with an empty cache.
TEST(StreamResolverConfig, UsesTheResolverClientSettings) {
    const HttpClientConfig config = http_client_config(InvidiousSettings{}.http, std::make_shared<CancelToken>());
    EXPECT_EQ(config.user_agent, "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36");
    EXPECT_EQ(config.timeout, std::chrono::seconds(8));
    EXPECT_TRUE(config.http1_only);
    EXPECT_TRUE(make_stream_resolver({}, system_monotonic_clock())->cache->read()->empty());
}

}  // namespace
}  // namespace wavelark
