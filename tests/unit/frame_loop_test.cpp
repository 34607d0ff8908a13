/*
 * Checks how the frame loop folds worker messages into the app state and drives playback.
 * handle_app_message is fed chart, search, cover, stream, error, update and lyrics messages on an
 * AppFixture. A player whose children have already ended is polled, and the auto-advance, track
 * start and chart reload steps run on a fake system whose clock and child exits the test controls.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/trending/builtin_charts.hpp"
#include "main/frame_loop.hpp"
#include "main/track_start.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_system.hpp"
#include "support/finished_child.hpp"
#include "support/text_files.hpp"
#include "ui/karaoke.hpp"
#include "ui/update_status.hpp"

namespace wavelark {
namespace {

using test::finished_child;

using test::AppFixture;

// Builds a test track whose title and artist come from the id, for example "Title 7" and "Artist
// 7", with an optional preview URL and a 240 s duration by default.
Track track(std::string id, std::optional<std::string> preview = std::nullopt, std::optional<uint32_t> duration = 240) {
    return Track{std::nullopt, id, "Title " + id, "Artist " + id, "Album", "", "LOSSLESS", std::move(preview), duration};
}

TEST(AppMessages, ChartLoadedReplacesOnlyTheMatchingTab) {
    AppFixture f;
    auto& state = f.app.state;
    state.list = fallback_chart_local();
    state.selected = 5;
    state.page = 1;
    state.status = "kept";
    state.tab = BrowserTab::Global;
    // The Global tab ignores a Vietnam chart: the built-in local list keeps its 8 entries and the
    // selection.
    handle_app_message(f.app, ChartLoaded{{track("x")}, ChartRegion::Vietnam});
    EXPECT_EQ(state.list.size(), 8u);
    EXPECT_EQ(state.selected, 5u);

    state.tab = BrowserTab::TopVietnam;
    state.mode = AppMode::NowPlaying;
    // On the matching tab the list is replaced and the selection and page reset to 0, while the
    // status and mode are left alone.
    handle_app_message(f.app, ChartLoaded{{track("x"), track("y")}, ChartRegion::Vietnam});
    EXPECT_EQ(state.list.size(), 2u);
    EXPECT_EQ(state.selected, 0u);
    EXPECT_EQ(state.page, 0u);
    EXPECT_EQ(state.status, "kept");
    EXPECT_EQ(state.mode, AppMode::NowPlaying);

    state.tab = BrowserTab::Global;
    handle_app_message(f.app, ChartLoaded{{track("x"), track("y"), track("z")}, ChartRegion::Global});
    EXPECT_EQ(state.list.size(), 3u);

    state.tab = BrowserTab::SearchResults;
    // A chart does not overwrite search results: the list stays at 3 entries.
    handle_app_message(f.app, ChartLoaded{{track("x")}, ChartRegion::Global});
    EXPECT_EQ(state.list.size(), 3u);
}

TEST(AppMessages, SearchResultsSwitchToTheSearchTab) {
    AppFixture f;
    auto& state = f.app.state;
    state.mode = AppMode::SearchKeyboard;
    state.selected = 3;
    // Search results move from the keyboard to the list mode and the search tab, reset the
    // selection, and put the count in the status, 0 here and 2 below.
    handle_app_message(f.app, SearchResults{{}});
    EXPECT_TRUE(state.list.empty());
    EXPECT_EQ(state.status, "Tìm thấy 0 bài hát");
    EXPECT_EQ(state.mode, AppMode::List);
    EXPECT_EQ(state.tab, BrowserTab::SearchResults);
    EXPECT_EQ(state.selected, 0u);
    handle_app_message(f.app, SearchResults{{track("1"), track("2")}});
    EXPECT_EQ(state.status, "Tìm thấy 2 bài hát");
}

TEST(AppMessages, CoverLoadedReplacesTheImage) {
    AppFixture f;
    CoverImage first;
    first.rgba[0] = 1;
    CoverImage second;
    second.rgba[0] = 2;
    handle_app_message(f.app, CoverLoaded{"u", first});
    handle_app_message(f.app, CoverLoaded{"u", second});
    // Covers are keyed by URL, so a second image for "u" replaces the first and the map still
    // holds one entry.
    ASSERT_EQ(f.app.covers->read()->images.size(), 1u);
    EXPECT_EQ(f.app.covers->read()->images.at("u").rgba[0], 2);
}

TEST(AppMessages, StaleStreamIsDiscarded) {
    AppFixture f;
    auto& player = f.app.player;
    f.app.state.status = "before";
    ::testing::internal::CaptureStderr();
    // A stream is played only for the id the player expects: with no id expected, and then with
    // "2" expected after load_track, the stream for "1" is logged as stale and dropped.
    handle_app_message(f.app, StreamReady{track("1"), "http://x"});  // no expected id at all
    player.load_track(track("2"));
    handle_app_message(f.app, StreamReady{track("1"), "http://x"});
    EXPECT_EQ(test::split_lines(::testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{
                  "[Playback] Discarding stale resolved stream for '1' (expected: None)",
                  "[Playback] Discarding stale resolved stream for '1' (expected: Some(\"2\"))",
              }));
    // A dropped stream leaves the status, the stopped player and the loaded track as they were.
    EXPECT_EQ(f.app.state.status, "before");
    EXPECT_FALSE(player.view().is_playing);
    EXPECT_EQ(player.view().current_track->id, "2");
}

TEST(AppMessages, FreshStreamStartsPlayback) {
    struct Case {
        std::optional<std::string> preview;
        std::string url;
        bool is_preview;
        std::string status;
    };
    // A stream URL equal to the track's preview plays as a preview with the shorter status; any
    // other URL plays as the full track with title and artist, even when a preview exists.
    const Case cases[] = {
        {"https://p/1.m4a", "https://p/1.m4a", true, "Đang phát (nghe thử): Title 1"},
        {"https://p/1.m4a", "https://full/1", false, "Đang phát: Title 1 - Artist 1"},
        {std::nullopt, "https://full/1", false, "Đang phát: Title 1 - Artist 1"},
    };
    for (const auto& c : cases) {
        AppFixture f;
        f.app.player.load_track(track("1"));
        handle_app_message(f.app, StreamReady{track("1", c.preview), c.url});
        EXPECT_EQ(f.app.state.status, c.status);
        EXPECT_EQ(f.app.player.view().is_preview, c.is_preview);
        EXPECT_EQ(f.app.player.view().stream_url, c.url);
        EXPECT_TRUE(f.app.player.view().is_playing);
    }
}

TEST(AppMessages, PlaybackErrorAndUpdates) {
    AppFixture f;
    auto& state = f.app.state;
    const auto update_text = [&] { return update_status_text(state, f.app.env.settings->update_server_base); };
    handle_app_message(f.app, PlaybackError{"hết"});
    EXPECT_EQ(state.status, "Lỗi phát nhạc: hết");

    state.update_checking = true;
    // A result clears the checking flag and is kept in update_info, and an empty result clears it;
    // the status text is derived from these fields and the server base in the settings.
    handle_app_message(f.app, UpdateChecked{UpdateInfo{"1.3.5", "1.4.0", "u", "n", true}});
    EXPECT_FALSE(state.update_checking);
    EXPECT_EQ(update_text(), "Có bản cập nhật mới: v1.4.0! Bấm [A] để cài đặt.");
    ASSERT_TRUE(state.update_info);
    handle_app_message(f.app, UpdateChecked{UpdateInfo{"1.3.5", "1.3.5", "u", "n", false}});
    EXPECT_EQ(update_text(), "Đang là phiên bản mới nhất (v1.3.5).");
    handle_app_message(f.app, UpdateChecked{std::nullopt});
    EXPECT_EQ(update_text(), "Không thể kết nối tới máy chủ cập nhật updates.invalid");
    EXPECT_FALSE(state.update_info);

    state.update_installing = true;
    // A finished install clears the installing flag; success and failure each give their own text.
    handle_app_message(f.app, UpdateInstalled{true, "Đã cài đặt v1.4.0."});
    EXPECT_FALSE(state.update_installing);
    EXPECT_EQ(update_text(), "Đã cài đặt v1.4.0. Vui lòng khởi động lại ứng dụng.");
    handle_app_message(f.app, UpdateInstalled{false, "hỏng"});
    EXPECT_EQ(update_text(), "Cập nhật thất bại: hỏng");
}

TEST(AppMessages, LyricsOnlyForTheCurrentTrack) {
    AppFixture f;
    auto& state = f.app.state;
    auto lines = std::make_shared<const std::vector<LyricLine>>(std::vector<LyricLine>{{"la", 0, 4000}});
    state.lyrics_loading = true;
    state.lyrics_scroll = 3.5f;
    // Lyrics apply only when their id matches the current track, so with no track, and then with a
    // different id, loading goes on.
    handle_app_message(f.app, LyricsLoaded{"1", lines});  // nothing current
    EXPECT_TRUE(state.lyrics_loading);
    f.app.player.load_track(track("1"));
    handle_app_message(f.app, LyricsLoaded{"2", lines});
    EXPECT_TRUE(state.lyrics_loading);
    // Accepted lyrics stop the loading, share the same line list and restart scrolling at 0; a
    // null list clears the lines.
    handle_app_message(f.app, LyricsLoaded{"1", lines});
    EXPECT_FALSE(state.lyrics_loading);
    EXPECT_EQ(state.lyrics_lines, lines);
    EXPECT_EQ(state.lyrics_scroll, 0.0f);
    handle_app_message(f.app, LyricsLoaded{"1", nullptr});
    EXPECT_FALSE(state.lyrics_lines);
}

// The poll's own rules (position, end-of-track test) are checked in audio_player_rules_test.cpp;
// here the frame loop's name for it, with a real child that has already exited.
// Starts a real child that has already exited, in the player's place of a pipeline.
class OneFinishedChild final : public ToolRunner {
public:
    // run reports an empty output and spawn always gives a child that has already exited, so any
    // pipeline the player starts has ended by its first poll.
    Result<ProcessOutput> run(const std::vector<std::string>&, const RunLimits&) override { return ProcessOutput{}; }
    Result<std::unique_ptr<RunningChild>> spawn(const std::vector<std::string>&, const SpawnOptions&) override {
        return std::make_unique<ChildProcess>(finished_child());
    }
    MonotonicClock& clock() override { return *system_monotonic_clock(); }
};

TEST(PollPipeline, EndedPipelineStopsTheKaraokeClock) {
    // Playing, or paused 5 s ago, when the pipeline ends early (no network): the lyrics must
    // not go on being sung without sound.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        test::TempDir dir;
        test::FakeSystem fake;
        // Playback starts at 40 s, or at 35 s and is then paused while 5 s pass on the fake clock.
        AudioPlayer player(test::offline_settings(dir.path()), 40, std::make_shared<OneFinishedChild>(), fake.clock);
        player.play(track("1"), "http://h/a", paused ? 35 : 40, false);
        if (paused) {
            player.toggle_pause();
            fake.advance(std::chrono::seconds(5));
        }
        ASSERT_TRUE(player.has_child());
        // The poll reaps the ended child; an end at 35 or 40 s of a 240 s track leaves
        // advance_pending false, so nothing auto-advances.
        poll_pipeline(player);
        ASSERT_FALSE(player.has_child());
        ASSERT_FALSE(player.view().advance_pending);
        EXPECT_FALSE(player.view().is_playing);
        for (const auto later : {std::chrono::seconds(0), std::chrono::seconds(30)}) {
            // Both now and 30 s later the karaoke clock stays at the held position, 40000 or 35000
            // ms, and the 5 s of pause adds nothing.
            EXPECT_EQ(karaoke_clock_ms(player.view(), fake.now() + later), player.view().position_secs * 1000u);
        }
        EXPECT_EQ(player.view().position_secs, paused ? 35u : 40u);
    }
}

// A desktop player whose only tools end at once: it plays `t` until its child is ended.
void play_until_end(test::FakeSystem& fake, AudioPlayer& player, Track t, uint32_t position) {
    // fake.end_child(0) ends the player's child and the poll then sees it, so advance_pending
    // reflects the position the track ended at.
    player.play(std::move(t), "http://h/a", position, false);
    fake.end_child(0);
    poll_pipeline(player);
}

TEST(AutoAdvance, StartsTheEntryAfterTheSelectedOne) {
    test::FakeSystem fake;
    AppFixture f(1280, 720, fake.tools, fake.clock);
    auto& state = f.app.state;
    state.list = fallback_chart_local();
    state.selected = 5;
    // Ending at 238 s of 240 counts as the track's end, so an advance is pending.
    play_until_end(fake, f.app.player, track("x"), 238);
    ASSERT_TRUE(f.app.player.view().advance_pending);
    auto_advance(f.app);
    EXPECT_FALSE(f.app.player.view().advance_pending);
    // The next entry, index 6, is selected and requested; with 8 rows per page on this screen it
    // stays on page 0.
    EXPECT_EQ(state.selected, 6u);
    EXPECT_EQ(state.page, 0u);  // 6 / 8 on the wide screen
    EXPECT_EQ(f.app.player.view().expected_track_id, "7");
    EXPECT_EQ(state.status, "Đang tải: " + state.list[6].title + " - " + state.list[6].artist + "...");

    state.selected = 7;  // the last entry: nothing starts, no wrap
    play_until_end(fake, f.app.player, track("y"), 238);
    ASSERT_TRUE(f.app.player.view().advance_pending);
    auto_advance(f.app);
    EXPECT_FALSE(f.app.player.view().advance_pending);
    EXPECT_EQ(state.selected, 7u);
    // At the last entry auto_advance only clears the flag, and the player still expects "y".
    EXPECT_EQ(f.app.player.view().expected_track_id, "y");
}

TEST(AutoAdvance, NarrowScreenPagesBySix) {
    test::FakeSystem fake;
    AppFixture f(1024, 768, fake.tools, fake.clock);
    f.app.state.list = fallback_chart_local();
    f.app.state.selected = 5;
    play_until_end(fake, f.app.player, track("x"), 238);
    auto_advance(f.app);
    // At 1024 by 768 a page holds 6 rows, so index 6 lands on page 1.
    EXPECT_EQ(f.app.state.page, 1u);
}

TEST(TrackStart, RecordsTheTrackAndResetsLyrics) {
    test::FakeSystem fake;
    AppFixture f(1280, 720, fake.tools, fake.clock);
    auto& state = f.app.state;
    state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>();
    state.lyrics_scroll = 9.0f;
    f.app.player.play(track("1"), "http://h/a", 0, false);
    ASSERT_TRUE(f.app.player.has_child());
    // Starting a track stops the running pipeline before anything new plays, drops the lyrics and
    // scroll, marks lyrics as loading, and records "42" as both current and expected, so only its
    // stream is accepted later.
    start_track_playback(track("42"), f.app);
    EXPECT_FALSE(state.lyrics_lines);
    EXPECT_EQ(state.lyrics_scroll, 0.0f);
    EXPECT_TRUE(state.lyrics_loading);
    EXPECT_FALSE(f.app.player.view().is_playing);
    EXPECT_FALSE(f.app.player.has_child());  // the playing stream was stopped
    EXPECT_EQ(f.app.player.view().current_track->id, "42");
    EXPECT_EQ(f.app.player.view().expected_track_id, "42");
    EXPECT_EQ(state.status, "Đang tải: Title 42 - Artist 42...");
}

TEST(ReloadChartList, UsesTheStoreOrTheBuiltInChart) {
    AppFixture f;
    auto& state = f.app.state;
    state.selected = 4;
    state.page = 1;
    // Before the store holds a global chart, the built-in one of 6 tracks is shown, the selection
    // and page reset, and the status names the chart and its count.
    reload_chart_list(f.app, BrowserTab::Global);
    EXPECT_EQ(state.list, fallback_chart_global());
    EXPECT_EQ(state.status, "Global Top 50 • 6 bài hát");
    EXPECT_EQ(state.selected, 0u);
    EXPECT_EQ(state.page, 0u);
    f.app.trending_store->write()->vietnam = {TrendingTrack{"9", 1, "T", "A", "B", "", std::nullopt, "vn"}};
    // Once the store holds a Vietnam chart, its one-entry list replaces the built-in one.
    reload_chart_list(f.app, BrowserTab::TopVietnam);
    EXPECT_EQ(state.list.size(), 1u);
    EXPECT_EQ(state.status, "Top 50 Việt Nam • 1 bài hát");
}

}  // namespace
}  // namespace wavelark
