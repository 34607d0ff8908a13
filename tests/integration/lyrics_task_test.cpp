/*
 * Integration tests for the lyrics job. Each test runs lyrics_task synchronously against a local
 * HTTP server that answers in LRCLIB's shape, captures stderr as the job's log, and drains the app
 * channel into LyricsLoaded messages. The server picks its reply by query: a request with
 * artist_name gets by_artist_ and any other gets by_title_, so a test sets the first lookup and
 * the title-only fallback separately. The tests cover built-in lyrics, the SD and local cache
 * folders, the fallback, bad or slow or unreachable answers, and cancellation.
 */
#include "engine/lyrics/lyrics_task.hpp"
#include "main/app_message.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/lyrics/builtin_lyrics.hpp"
#include "engine/lyrics/lrc_parser.hpp"
#include "engine/trending/builtin_charts.hpp"
#include "platform/os/files.hpp"
#include "platform/formats/json.hpp"
#include "platform/formats/text.hpp"
#include "support/media_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/text_files.hpp"

namespace wavelark {
namespace {

using test::MediaHttpServer;
using test::TempDir;

// Three timed lines, which is where the tests' counts of 3 and the "cached 3 lines" log come from.
constexpr const char* kSynced = "[00:01.00]Dòng một\n[00:03.50]Dòng hai\n[00:07.25]Dòng ba";

// How the fake LRCLIB answers one kind of request.
struct Answer {
    // A default-built Answer is a not-found reply, so Answer{} means "this query finds nothing".
    int status = 404;
    std::string body = R"({"code":404,"name":"TrackNotFound","message":"Failed to find specified track"})";
    // Held on the server thread before replying, through wait_unless_stopping, so stopping the
    // server is not held up by a pending delay.
    std::chrono::milliseconds delay{0};
};

// A 200 reply whose syncedLyrics is the given text; every other field is fixed and only sits
// beside it.
Answer found(const std::string& synced) {
    Json body = {{"id", 3396226},
                 {"trackName", "Song"},
                 {"artistName", "Artist"},
                 {"albumName", "Album"},
                 {"duration", 233},
                 {"instrumental", false},
                 {"plainLyrics", "Dòng một\nDòng hai"},
                 {"syncedLyrics", synced}};
    // Status and body only, so the delay stays zero.
    return {200, body.dump()};
}

class LyricsTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::tie(app_tx_, app_rx_) = make_channel<AppMessage>(kAppChannelCapacity);
        // Both cache folders lie inside the test's temporary folder, so every test starts with no
        // cache file; a test that puts a plain file at dir_/"sd" or dir_/"local" stops that folder
        // from being made.
        settings_->lyrics_cache_dir_sd = dir_ / "sd/Apps/wavelark/cache/lyrics";
        settings_->lyrics_cache_dir_local = dir_ / "local/cache/lyrics";
        server_ = std::make_unique<MediaHttpServer>([this](const httplib::Request& req, httplib::Response& res) {
            Answer a;
            {
                std::lock_guard lock(answers_mutex_);
                // Copied under the lock because server threads read these while the test may be
                // replacing them; the copy is then used unlocked.
                a = req.has_param("artist_name") ? by_artist_ : by_title_;
            }
            // Reads server_, which is already set by the time any request can arrive.
            if (a.delay.count() > 0) server_->wait_unless_stopping(a.delay);
            res.status = a.status;
            res.set_content(a.body, "application/json");
        });
        // The job reaches the fake service only through this setting, so it must be set after the
        // server exists.
        settings_->lrclib_base = server_->base_url();
    }

    // The default duration of 215 is what appears as duration=215 in the expected queries.
    void run(const std::string& title, const std::string& artist, std::optional<uint32_t> duration = 215) {
        ::testing::internal::CaptureStderr();
        lyrics_task(title, artist, "track-7", duration, app_sink<LyricsLoaded>(app_tx_),
                    JobEnv{settings_, cancel_, system_monotonic_clock(), process_tool_runner()});
        // Everything the job printed during this one call, split into lines by log_lines.
        log_ = ::testing::internal::GetCapturedStderr();
        // Cleared first so the messages counted belong to this run only; a second run in the same
        // test starts fresh.
        messages_.clear();
        while (auto m = app_rx_.try_recv()) messages_.push_back(std::get<LyricsLoaded>(std::move(*m)));
    }

    std::vector<std::string> log_lines() const { return test::split_lines(log_); }

    // The one message the task sent.
    const LyricsLoaded& message() const {
        // EXPECT rather than ASSERT so a wrong count is reported; at(0) still throws when nothing
        // was sent.
        EXPECT_EQ(messages_.size(), 1u);
        return messages_.at(0);
    }

    std::string sd_file(const std::string& name) const { return settings_->lyrics_cache_dir_sd + "/" + name; }

    TempDir dir_;
    std::shared_ptr<Settings> settings_ = std::make_shared<Settings>();
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    AppSender app_tx_;
    AppReceiver app_rx_;
    // Written by the test, read by the server's threads (a timed-out request may still be answered).
    std::mutex answers_mutex_;
    Answer by_artist_;
    Answer by_title_;
    // Sets both replies in one locked step, so a server thread never sees one new and one old.
    void answer(Answer by_artist, Answer by_title) {
        std::lock_guard lock(answers_mutex_);
        by_artist_ = std::move(by_artist);
        by_title_ = std::move(by_title);
    }
    std::unique_ptr<MediaHttpServer> server_;
    std::string log_;
    std::vector<LyricsLoaded> messages_;
};

TEST_F(LyricsTaskTest, BuiltinLyricsMatchTheUpperCasedTitle) {
    run("Em của ngày hôm qua (Live)", "Sơn Tùng M-TP");
    const auto& m = message();
    EXPECT_EQ(m.track_id, "track-7");
    ASSERT_NE(m.lines, nullptr);
    EXPECT_EQ(*m.lines, parse_lrc(BUILTIN_LYRICS[0].lrc));
    EXPECT_EQ(m.lines->size(), 12u);
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"[Lyrics] Using embedded curated lyrics for 'Em của ngày hôm qua (Live)'"});
    // Built-in lyrics are answered with no request and create no cache folder.
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_FALSE(std::filesystem::exists(settings_->lyrics_cache_dir_sd));
}

TEST_F(LyricsTaskTest, FirstTwoBuiltinTitlesAreOnTheBuiltinLocalChart) {
    for (size_t i = 0; i < 2; ++i) {
        bool on_chart = false;
        for (const Track& t : fallback_chart_local()) {
            // Matching is a substring test of the upper-cased chart title against the built-in
            // title, which is why a suffix like "(Live)" still matches.
            if (to_upper_unicode(t.title).find(BUILTIN_LYRICS[i].title) == std::string::npos) continue;
            on_chart = true;
            run(t.title, t.artist);
            ASSERT_NE(message().lines, nullptr);
            EXPECT_EQ(*message().lines, parse_lrc(BUILTIN_LYRICS[i].lrc));
        }
        EXPECT_TRUE(on_chart) << BUILTIN_LYRICS[i].title;
    }
    EXPECT_TRUE(server_->requests().empty());
}

// Checks the first four built-in entries: timed-line counts of 12, 9, 7 and 5, a first line at 0
// ms wrapped in ♪ marks, and no trailing newline.
TEST_F(LyricsTaskTest, BuiltinTextsHaveTheirShape) {
    const size_t timed_lines[] = {12, 9, 7, 5};
    for (size_t i = 0; i < 4; ++i) {
        const auto& pair = BUILTIN_LYRICS[i];
        const auto lines = parse_lrc(pair.lrc);
        EXPECT_EQ(lines.size(), timed_lines[i]) << pair.title;
        EXPECT_EQ(lines[0].start_ms, 0u);
        EXPECT_TRUE(lines[0].text.starts_with("♪ ") && lines[0].text.ends_with(" ♪")) << lines[0].text;
        EXPECT_FALSE(pair.lrc.ends_with("\n"));
        // Newlines plus one equal the timed-line count, so every line of each text is a timed
        // line.
        EXPECT_EQ(std::count(pair.lrc.begin(), pair.lrc.end(), '\n') + 1, static_cast<long>(timed_lines[i]));
    }
}

TEST_F(LyricsTaskTest, FirstRequestSuccessIsCachedAndSent) {
    answer(found(kSynced), Answer{});
    // The query drops " feat. C" and the parenthesised part ("A/B", "Song"), while the cache name
    // keeps the full artist and title joined by '_' with '/', ' ', '.', '(' and ')' each turned
    // into '_'.
    run("Song (Live Version)", "A/B feat. C");

    const auto& m = message();
    ASSERT_NE(m.lines, nullptr);
    EXPECT_EQ(*m.lines, parse_lrc(kSynced));
    const std::string file = sd_file("A_B_feat__C_Song__Live_Version_.lrc");
    // The cache file holds exactly the syncedLyrics text received.
    EXPECT_EQ(*read_file(file, 64u << 20), kSynced);

    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/get");
    EXPECT_EQ(requests[0].query, "artist_name=A%2FB&track_name=Song&duration=215");
    EXPECT_EQ(requests[0].user_agent, "Wavelark/1.2.1 (TrimUI Smart Pro; Bit-Perfect DAP)");
    const std::vector<std::string> expected = {
        "[Lyrics] Querying LRCLIB: " + server_->base_url() + "/api/get?artist_name=A%2FB&track_name=Song&duration=215",
        "[Lyrics] Successfully cached 3 lines for 'Song (Live Version)'"};
    EXPECT_EQ(log_lines(), expected);

    // The next start of the same track reads the file and asks nobody.
    run("Song (Live Version)", "A/B feat. C");
    ASSERT_NE(message().lines, nullptr);
    EXPECT_EQ(*message().lines, parse_lrc(kSynced));
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[Lyrics] Loaded from disk cache: A_B_feat__C_Song__Live_Version_.lrc"});
    EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(LyricsTaskTest, WithoutDurationNoDurationKeyIsSent) {
    answer(found(kSynced), Answer{});
    // The artist is cut before " & " to "Ca sĩ", and no duration key is sent; in the file name
    // non-ASCII letters stay while spaces and '&' become '_'.
    run("Tên bài", "Ca sĩ & Ban nhạc", std::nullopt);
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "artist_name=Ca%20s%C4%A9&track_name=T%C3%AAn%20b%C3%A0i");
    EXPECT_TRUE(std::filesystem::exists(sd_file("Ca_sĩ___Ban_nhạc_Tên_bài.lrc")));
}

TEST_F(LyricsTaskTest, FallbackByTitleAfterA404) {
    answer(Answer{}, found(kSynced));
    // " - Remastered" is dropped from the query title; after the artist query's 404 a second
    // request sends only track_name.
    run("C d - Remastered", "A/B");
    ASSERT_NE(message().lines, nullptr);
    EXPECT_EQ(message().lines->size(), 3u);
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].query, "track_name=C%20d");
    const std::vector<std::string> expected = {
        "[Lyrics] Querying LRCLIB: " + server_->base_url() + "/api/get?artist_name=A%2FB&track_name=C%20d&duration=215",
        "[Lyrics] Fallback matched 3 lines for 'C d - Remastered'"};
    EXPECT_EQ(log_lines(), expected);
    // The cache name still uses the full title, not the shortened one sent to the service.
    EXPECT_EQ(*read_file(sd_file("A_B_C_d___Remastered.lrc"), 64u << 20), kSynced);
}

// A cached file with no timed line does not count as a hit: the service is asked and its text
// overwrites the file.
TEST_F(LyricsTaskTest, CacheFileWithoutLinesIsReplacedByTheServiceAnswer) {
    ASSERT_TRUE(create_directories(settings_->lyrics_cache_dir_sd));
    ASSERT_TRUE(write_file(sd_file("A_B_C_d.lrc"), "[ar:nobody]\nplain words\n"));
    answer(found(kSynced), Answer{});
    run("C d", "A/B");
    ASSERT_NE(message().lines, nullptr);
    EXPECT_EQ(*read_file(sd_file("A_B_C_d.lrc"), 64u << 20), kSynced);
    EXPECT_EQ(server_->requests().size(), 1u);
}

// Bytes that are not UTF-8 make the cached file count as absent.
TEST_F(LyricsTaskTest, CacheFileThatIsNotUtf8IsPassedOver) {
    ASSERT_TRUE(create_directories(settings_->lyrics_cache_dir_sd));
    ASSERT_TRUE(write_file(sd_file("A_C.lrc"), "[00:01.00]\xff\xfe"));
    answer(found(kSynced), Answer{});
    run("C", "A");
    ASSERT_NE(message().lines, nullptr);
    EXPECT_EQ(message().lines->size(), 3u);
    EXPECT_EQ(server_->requests().size(), 1u);
}

// The SD folder cannot be made under a plain file, so the text lands in the local folder.
TEST_F(LyricsTaskTest, LocalFolderWhenTheCardFolderCannotBeMade) {
    ASSERT_TRUE(write_file(dir_ / "sd", "a file, not a folder"));
    answer(found(kSynced), Answer{});
    run("C", "A");
    ASSERT_NE(message().lines, nullptr);
    EXPECT_EQ(*read_file(settings_->lyrics_cache_dir_local + "/A_C.lrc", 64u << 20), kSynced);
}

// With neither folder writable the lyrics are still sent, and the last log line reads the same as
// when the write succeeds.
TEST_F(LyricsTaskTest, UnwritableCacheStillSendsTheLyrics) {
    ASSERT_TRUE(write_file(dir_ / "sd", "x"));
    ASSERT_TRUE(write_file(dir_ / "local", "x"));
    answer(found(kSynced), Answer{});
    run("C", "A");
    ASSERT_NE(message().lines, nullptr);
    EXPECT_EQ(log_lines().back(), "[Lyrics] Successfully cached 3 lines for 'C'");
}

struct BadAnswerCase {
    const char* name;
    Answer answer;
};

TEST_F(LyricsTaskTest, BadAnswersEndWithOneNoLyricsMessage) {
    // Valid lyrics just past the 2 MiB an answer may take: only the job's own cap refuses them. (The
    // test server compresses them, so it is the decoded size that counts.)
    const std::string huge = "{\"syncedLyrics\": \"[00:01.00]" + std::string(3u << 20, 'a') + "\"}";
    const BadAnswerCase cases[] = {
        {"not found", Answer{}},
        {"server error with lyrics", {500, found(kSynced).body}},
        {"multiple choices with lyrics", {300, found(kSynced).body}},
        {"not json", {200, "<html>busy</html>"}},
        {"empty body", {200, ""}},
        {"truncated", {200, found(kSynced).body.substr(0, 40)}},
        {"array", {200, "[{\"syncedLyrics\": \"[00:01.00]a\"}]"}},
        {"null lyrics", {200, R"({"syncedLyrics": null, "plainLyrics": "a"})"}},
        {"number lyrics", {200, R"({"syncedLyrics": 5})"}},
        {"missing lyrics", {200, R"({"plainLyrics": "[00:01.00]a"})"}},
        {"no timed line", {200, R"({"syncedLyrics": "just words\n[ar:x]"})"}},
        {"empty lyrics", {200, R"({"syncedLyrics": ""})"}},
        {"huge", {200, huge}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reply for both queries, so each case shows the fallback failing as well.
        answer(c.answer, c.answer);
        const size_t before = server_->requests().size();
        run("Title", "Artist");
        const auto& m = message();
        EXPECT_EQ(m.track_id, "track-7");
        EXPECT_EQ(m.lines, nullptr);
        auto lines = log_lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].starts_with("[Lyrics] Querying LRCLIB: "));
        EXPECT_EQ(lines[1], "[Lyrics] No synchronized lyrics found for 'Title' by 'Artist'");
        // Exactly two requests per case: every kind of bad first answer, 500 and non-JSON
        // included, still leads to the title-only fallback.
        EXPECT_EQ(server_->requests().size(), before + 2);
        // No case leaves a cache file behind.
        EXPECT_FALSE(std::filesystem::exists(sd_file("Artist_Title.lrc")));
    }
}

// On a server of its own: the delayed answers must not be counted in another case.
TEST_F(LyricsTaskTest, SlowAnswersEndWithNoLyrics) {
    // With a 300 ms limit against a 1200 ms delay, both queries time out.
    settings_->lyrics_http.timeout = std::chrono::milliseconds(300);
    const Answer slow{200, found(kSynced).body, std::chrono::milliseconds(1200)};
    answer(slow, slow);
    run("Title", "Artist");
    EXPECT_EQ(message().lines, nullptr);
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[Lyrics] No synchronized lyrics found for 'Title' by 'Artist'");
    EXPECT_FALSE(std::filesystem::exists(sd_file("Artist_Title.lrc")));
}

TEST_F(LyricsTaskTest, UnreachableServiceEndsWithNoLyrics) {
    // A base URL the request cannot reach; only the last log line is checked.
    settings_->lrclib_base = "http://127.0.0.1:1";
    run("Title", "Artist");
    EXPECT_EQ(message().lines, nullptr);
    EXPECT_EQ(log_lines().back(), "[Lyrics] No synchronized lyrics found for 'Title' by 'Artist'");
}

TEST_F(LyricsTaskTest, CancelledTaskSendsNothing) {
    // Cancelled before the job starts: no request is made and not even a no-lyrics message is
    // sent.
    cancel_->cancel();
    run("Title", "Artist");
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace wavelark
