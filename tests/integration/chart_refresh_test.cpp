/*
 * Runs the trending chart refresh job against a local HTTP server that answers the Vietnam and
 * global iTunes feeds with chosen statuses, bodies, content types and delays. Each test first
 * calls serve to set the answers and point the settings at the server, then run to execute
 * refresh_trending synchronously on the test thread. It then checks four results: the store
 * snapshot, the JSON cache file, the stderr log lines and the messages drained from the app
 * channel. The cache path points into a fresh temporary folder, so each test starts with no cache
 * file.
 */
#include "engine/trending/chart_refresh.hpp"
#include "main/app_message.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "engine/trending/itunes_feed.hpp"
#include "platform/os/files.hpp"
#include "support/media_feeds.hpp"
#include "support/media_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using test::MediaHttpServer;
using test::TempDir;

// The global chart is fetched from the "us" feed and stored with region "global", as the
// both-succeed test shows.
constexpr const char* kVnPath = "/vn/rss/topsongs/limit=50/json";
constexpr const char* kUsPath = "/us/rss/topsongs/limit=50/json";

// How the fake feed server answers one feed.
struct FeedAnswer {
    // The server waits for delay before answering; that wait ends early when the server stops, so
    // a slow answer never holds up teardown.
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::chrono::milliseconds delay{0};
};

// A 200 answer carrying count generated entries for the region, in the shape test::itunes_feed
// builds.
FeedAnswer feed_ok(const std::string& region, int count) { return {200, test::itunes_feed(region, count)}; }

// Cached entries have ids "c<rank>" and "Cached" titles, so a kept old list is easy to tell apart
// from a freshly fetched one.
TrendingTrack cached_entry(const std::string& region, size_t rank) {
    return {"c" + std::to_string(rank), rank, "Cached " + std::to_string(rank), "Cached Artist", "Cached Album",
            "https://c/170x170bb.jpg", std::nullopt, region};
}

class ChartRefreshTest : public ::testing::Test {
protected:
    void serve(FeedAnswer vn, FeedAnswer us) {
        answers_[kVnPath] = std::move(vn);
        answers_[kUsPath] = std::move(us);
        // Paths with no answer get 404. answers_ is filled before the server is built, and each
        // serve rebuilds the server with the new answers.
        server_ = std::make_unique<MediaHttpServer>([this](const httplib::Request& req, httplib::Response& res) {
            auto it = answers_.find(req.path);
            if (it == answers_.end()) {
                res.status = 404;
                return;
            }
            if (it->second.delay.count() > 0) server_->wait_unless_stopping(it->second.delay);
            res.status = it->second.status;
            res.set_content(it->second.body, it->second.content_type.c_str());
        });
        // Without this the job would ask the real feed service, not the local server.
        settings_->itunes_rss_base = server_->base_url();
    }

    // Runs the job on this thread and collects what it logged and sent.
    void run() {
        ::testing::internal::CaptureStderr();
        // Captured stderr is the job's log. Messages are drained after the job returns, so the job
        // must send without waiting for a reader; the channel capacity set in SetUp allows that.
        refresh_trending(store_, app_sink<ChartLoaded>(app_tx_), JobEnv{settings_, cancel_, system_monotonic_clock(),
                                                                        process_tool_runner()});
        log_ = ::testing::internal::GetCapturedStderr();
        while (auto message = app_rx_.try_recv()) messages_.push_back(std::move(*message));
    }

    std::vector<std::string> log_lines() const { return test::split_lines(log_); }

    TrendingStore snapshot() const { return *store_->read(); }
    std::string cache_file() const { return settings_->chart_cache_file; }

    TempDir dir_;
    // Members initialise in declaration order, so dir_ must stay declared above settings_ for this
    // lambda to see a valid folder.
    std::shared_ptr<Settings> settings_ = [this] {
        auto s = std::make_shared<Settings>();
        s->chart_cache_file = dir_ / "cache/trending_cache.json";
        return s;
    }();
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    std::shared_ptr<RwLock<TrendingStore>> store_ = std::make_shared<RwLock<TrendingStore>>();
    AppSender app_tx_;
    AppReceiver app_rx_;
    std::map<std::string, FeedAnswer> answers_;
    std::unique_ptr<MediaHttpServer> server_;
    std::string log_;
    std::vector<AppMessage> messages_;

    // SetUp replaces the default-constructed channel ends with a connected pair before any test
    // sends on it.
    void SetUp() override { std::tie(app_tx_, app_rx_) = make_channel<AppMessage>(kAppChannelCapacity); }
};

// Vietnam returns 50 entries and global returns a 404: only the Vietnam list is replaced, the old
// global list stays, and the cache is still written.
TEST_F(ChartRefreshTest, VietnamSucceedsGlobalFailsEndToEnd) {
    const std::vector<TrendingTrack> old_global = {cached_entry("global", 1), cached_entry("global", 2)};
    store_->write()->global = old_global;
    serve(feed_ok("vn", 50), FeedAnswer{404, "<html>Not Found</html>", "text/html"});

    run();

    const TrendingStore store = snapshot();
    ASSERT_EQ(store.vietnam.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        const TrendingTrack& t = store.vietnam[i];
        EXPECT_EQ(t.rank, i + 1);
        EXPECT_EQ(t.region, "vn");
        // The generated feed numbers ids from 1000001, so rank 1 has id "1000001" and rank 50 has
        // id "1000050".
        EXPECT_EQ(t.id, std::to_string(1000000 + i + 1));
        EXPECT_EQ(t.title, "vn Song " + std::to_string(i + 1));
        EXPECT_EQ(t.artist, "Artist " + std::to_string(i + 1));
        EXPECT_EQ(t.album, "vn Album " + std::to_string(i + 1));
        EXPECT_EQ(t.cover_url, "https://is1-ssl.mzstatic.com/image/thumb/Music/v4/vn/" + std::to_string(i + 1) +
                                   "/170x170bb.jpg");
        EXPECT_EQ(t.preview_url, "https://audio-ssl.itunes.apple.com/vn/" + std::to_string(i + 1) + ".m4a");
    }
    EXPECT_EQ(store.global, old_global);
    ASSERT_TRUE(store.last_updated.has_value());

    // The cache file is exactly the writer's text of the new store, and reads back to it.
    auto file = read_file(cache_file(), 64u << 20);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, write_trending_store(store));
    EXPECT_EQ(read_trending_store(*file), store);
    // Only the cache file is left in the folder: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "cache"),
                            std::filesystem::directory_iterator()),
              1);

    const std::vector<std::string> expected_log = {
        "[Trending] Refreshing trending Top 50 tracks via HTTP/1.1...",
        "[Trending] Successfully loaded 50 Vietnam Top 50 tracks",
        "[Trending] Global fetch error (falling back to cache): HTTP error 404 Not Found: " + server_->base_url() +
            kUsPath,
    };
    EXPECT_EQ(log_lines(), expected_log);

    // The job sends a single ChartLoaded, for Vietnam; its tracks carry a fixed quality label and
    // a 240-second duration, which the feed does not supply.
    ASSERT_EQ(messages_.size(), 1u);
    const auto* chart = std::get_if<ChartLoaded>(&messages_[0]);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->region, ChartRegion::Vietnam);
    ASSERT_EQ(chart->tracks.size(), 50u);
    EXPECT_EQ(chart->tracks[0].rank, 1u);
    EXPECT_EQ(chart->tracks[0].quality, "FLAC 24-bit");
    EXPECT_EQ(chart->tracks[0].duration_secs, 240u);
    EXPECT_EQ(chart->tracks[49].title, "vn Song 50");

    // Both feeds were asked once, with the fixed user agent and nothing else special.
    auto requests = server_->requests();
    // Exactly two requests: no retries, even for the feed that failed.
    ASSERT_EQ(requests.size(), 2u);
    std::set<std::string> paths;
    for (const auto& r : requests) {
        paths.insert(r.path);
        EXPECT_EQ(r.user_agent, "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36");
        EXPECT_TRUE(r.query.empty());
    }
    EXPECT_EQ(paths, (std::set<std::string>{kVnPath, kUsPath}));
}

// With both feeds good, both lists are replaced: the one cached Vietnam entry gives way to the
// three fetched ones.
TEST_F(ChartRefreshTest, BothSucceedReplaceBothListsAndKeepRegions) {
    store_->write()->vietnam = {cached_entry("vn", 1)};
    serve(feed_ok("vn", 3), feed_ok("us", 2));
    run();
    const TrendingStore store = snapshot();
    ASSERT_EQ(store.vietnam.size(), 3u);
    ASSERT_EQ(store.global.size(), 2u);
    EXPECT_EQ(store.global[1].region, "global");  // fetched from the "us" feed, stored as global
    EXPECT_EQ(store.global[1].title, "us Song 2");
    EXPECT_EQ(*read_file(cache_file(), 64u << 20), write_trending_store(store));
    const std::vector<std::string> expected_log = {"[Trending] Refreshing trending Top 50 tracks via HTTP/1.1...",
                                                   "[Trending] Successfully loaded 3 Vietnam Top 50 tracks",
                                                   "[Trending] Successfully loaded 2 Global Top 50 tracks"};
    EXPECT_EQ(log_lines(), expected_log);
    ASSERT_EQ(messages_.size(), 1u);
    // The message still carries only the Vietnam chart.
    EXPECT_EQ(std::get<ChartLoaded>(messages_[0]).tracks.size(), 3u);
}

// With both feeds failing, the store and the cache file stay exactly as they were, and the cached
// Vietnam chart is sent as if it had been fetched.
TEST_F(ChartRefreshTest, BothFailWithCachedChartSendsTheCachedChartAndKeepsTheFile) {
    TrendingStore cached;
    cached.vietnam = {cached_entry("vn", 1), cached_entry("vn", 2)};
    cached.last_updated = UtcTime{1700000000, 0};
    *store_->write() = cached;
    ASSERT_TRUE(create_directories(dir_ / "cache"));
    const std::string previous = write_trending_store(cached);
    ASSERT_TRUE(write_file(cache_file(), previous));
    serve(FeedAnswer{500, "oops", "text/plain"}, FeedAnswer{503, "", "text/plain"});

    run();

    EXPECT_EQ(snapshot(), cached);
    EXPECT_EQ(*read_file(cache_file(), 64u << 20), previous);
    const std::vector<std::string> expected_log = {
        "[Trending] Refreshing trending Top 50 tracks via HTTP/1.1...",
        "[Trending] VN fetch error (falling back to cache): HTTP error 500 Internal Server Error: " +
            server_->base_url() + kVnPath,
        "[Trending] Global fetch error (falling back to cache): HTTP error 503 Service Unavailable: " +
            server_->base_url() + kUsPath,
    };
    EXPECT_EQ(log_lines(), expected_log);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(std::get<ChartLoaded>(messages_[0]).tracks, chart_entries_to_tracks(cached.vietnam));
}

// A 404 for Vietnam and an empty global feed leave nothing to store: the job writes no file and
// sends no message.
TEST_F(ChartRefreshTest, BothFailWithoutCacheSendsNothingAndWritesNothing) {
    serve(FeedAnswer{404, "", "text/plain"}, FeedAnswer{200, "{\"feed\": {\"entry\": []}}"});
    run();
    EXPECT_EQ(snapshot(), TrendingStore{});
    EXPECT_FALSE(path_exists(cache_file()));
    EXPECT_TRUE(messages_.empty());
    // An empty entry array is no error: only the failing feed is logged.
    EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(ChartRefreshTest, UnreachableServiceLogsTheClientError) {
    // Port 1 on the loopback address refuses connections, so both fetches fail in the client
    // before any HTTP status exists.
    settings_->itunes_rss_base = "http://127.0.0.1:1";
    run();
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("[Trending] VN fetch error (falling back to cache): ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("[Trending] Global fetch error (falling back to cache): ")) << lines[2];
    // The error text after the prefix must not be empty: the client's own message is logged.
    EXPECT_GT(lines[1].size(), std::string("[Trending] VN fetch error (falling back to cache): ").size());
    EXPECT_TRUE(messages_.empty());
}

// One malformed Vietnam answer and the start of the error text it must produce in the log.
struct BadFeedCase {
    const char* name;
    FeedAnswer answer;
    std::string error_start;  // the logged error text begins with this
};

// Each case sends a bad Vietnam answer next to a good global feed: the old Vietnam list is kept,
// the global chart is still stored and cached, and the kept list is what gets sent.
TEST_F(ChartRefreshTest, BadVietnamAnswersKeepTheOldListAndStillStoreTheGlobalChart) {
    const std::string truncated = test::itunes_feed("vn", 5).substr(0, 700);
    // A valid feed just past the 8 MiB a feed may take: only the job's own cap refuses it. (The test
    // server compresses it, so it is the decoded size that counts.)
    const std::string huge = "{\"feed\": {\"entry\": [], \"pad\": \"" + std::string(9u << 20, 'x') + "\"}}";
    const BadFeedCase cases[] = {
        {"server error", {500, "{}"}, "HTTP error 500 Internal Server Error: "},
        {"teapot", {418, "{}"}, "HTTP error 418 I'm a teapot: "},
        {"unknown status", {599, "{}"}, "HTTP error 599 <unknown status code>: "},
        {"html page", {200, "<html><body>maintenance</body></html>", "text/html"}, "error decoding response body: "},
        {"empty body", {200, ""}, "error decoding response body: "},
        {"truncated", {200, truncated}, "error decoding response body: "},
        {"trailing text", {200, "{\"feed\": {\"entry\": []}} x"}, "error decoding response body: "},
        {"array", {200, "[1, 2]"}, "Invalid iTunes RSS feed format"},
        {"no feed", {200, "{\"results\": []}"}, "Invalid iTunes RSS feed format"},
        {"feed string", {200, "{\"feed\": \"x\"}"}, "Invalid iTunes RSS feed format"},
        {"single entry object", {200, "{\"feed\": {\"entry\": {\"im:name\": {\"label\": \"A\"}}}}"},
         "Invalid iTunes RSS feed format"},
        {"huge", {200, huge}, "response body larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        const std::vector<TrendingTrack> old_vn = {cached_entry("vn", 1)};
        *store_->write() = TrendingStore{old_vn, {}, std::nullopt};
        serve(c.answer, feed_ok("us", 4));

        run();

        const TrendingStore store = snapshot();
        EXPECT_EQ(store.vietnam, old_vn);
        EXPECT_EQ(store.global.size(), 4u);
        EXPECT_TRUE(store.last_updated.has_value());
        EXPECT_EQ(*read_file(cache_file(), 64u << 20), write_trending_store(store));
        auto lines = log_lines();
        ASSERT_EQ(lines.size(), 3u);
        const std::string prefix = "[Trending] VN fetch error (falling back to cache): ";
        EXPECT_TRUE(lines[1].starts_with(prefix + c.error_start)) << lines[1].substr(0, 300);
        EXPECT_EQ(lines[2], "[Trending] Successfully loaded 4 Global Top 50 tracks");
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(std::get<ChartLoaded>(messages_[0]).tracks, chart_entries_to_tracks(old_vn));
        // Stopping the server here lets the next serve install fresh answers and start a new
        // server without two running at once.
        server_.reset();
    }
}

// Global answers after 20 s but the client gives up after 3 s; Vietnam is still stored, global
// stays empty and its timeout is logged.
TEST_F(ChartRefreshTest, SlowFeedTimesOutWhileTheOtherIsStored) {
    // The limit leaves the quick feed room on a busy machine under a sanitizer; the slow answer
    // would come long after it (its wait ends when the server stops).
    settings_->chart_http.timeout = std::chrono::milliseconds(3000);
    serve(feed_ok("vn", 2), FeedAnswer{200, test::itunes_feed("us", 2), "application/json",
                                       std::chrono::milliseconds(20000)});
    run();
    const TrendingStore store = snapshot();
    EXPECT_EQ(store.vietnam.size(), 2u);
    EXPECT_TRUE(store.global.empty());
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("[Trending] Global fetch error (falling back to cache): ")) << lines[2];
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ChartRefreshTest, UnwritableCacheFileIsIgnored) {
    // The cache path is taken by a folder, so the file cannot be written.
    ASSERT_TRUE(create_directories(cache_file()));
    serve(feed_ok("vn", 2), feed_ok("us", 1));
    run();
    EXPECT_EQ(snapshot().vietnam.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(cache_file()));
    EXPECT_EQ(log_lines().size(), 3u);
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ChartRefreshTest, CacheFolderIsCreatedWithItsParents) {
    // Three missing folder levels above the cache file are all created by the job.
    settings_->chart_cache_file = dir_ / "a/b/c/trending_cache.json";
    serve(feed_ok("vn", 1), feed_ok("us", 1));
    run();
    auto file = read_file(settings_->chart_cache_file, 64u << 20);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, write_trending_store(snapshot()));
}

// With the receiver closed, the failed send does not stop the job: the store and the cache file
// are still written.
TEST_F(ChartRefreshTest, GoneReceiverIsIgnored) {
    serve(feed_ok("vn", 1), feed_ok("us", 1));
    app_rx_.close();
    run();
    EXPECT_EQ(snapshot().vietnam.size(), 1u);
    EXPECT_TRUE(path_exists(cache_file()));
}

}  // namespace
}  // namespace wavelark
