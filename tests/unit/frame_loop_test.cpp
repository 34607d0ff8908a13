#include <gtest/gtest.h>

#include <thread>

#include "engine/trending/builtin_charts.hpp"
#include "main/frame_loop.hpp"
#include "main/track_start.hpp"
#include "support/app_fixture.hpp"
#include "support/finished_child.hpp"
#include "ui/karaoke.hpp"
#include "ui/update_status.hpp"

namespace wavelark {
namespace {

using test::finished_child;

using test::AppFixture;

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
    handle_app_message(f.app, ChartLoaded{{track("x")}, BrowserTab::TopVietnam});
    EXPECT_EQ(state.list.size(), 8u);
    EXPECT_EQ(state.selected, 5u);

    state.tab = BrowserTab::TopVietnam;
    state.mode = AppMode::NowPlaying;
    handle_app_message(f.app, ChartLoaded{{track("x"), track("y")}, BrowserTab::TopVietnam});
    EXPECT_EQ(state.list.size(), 2u);
    EXPECT_EQ(state.selected, 0u);
    EXPECT_EQ(state.page, 0u);
    EXPECT_EQ(state.status, "kept");
    EXPECT_EQ(state.mode, AppMode::NowPlaying);
}

TEST(AppMessages, SearchResultsSwitchToTheSearchTab) {
    AppFixture f;
    auto& state = f.app.state;
    state.mode = AppMode::SearchKeyboard;
    state.selected = 3;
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
    ASSERT_EQ(f.app.covers->images.size(), 1u);
    EXPECT_EQ(f.app.covers->images.at("u").rgba[0], 2);
}

TEST(AppMessages, StaleStreamIsDiscarded) {
    AppFixture f;
    auto& player = f.app.player;
    f.app.state.status = "before";
    handle_app_message(f.app, StreamReady{track("1"), "http://x"});  // no expected id at all
    player.expected_track_id = "2";
    handle_app_message(f.app, StreamReady{track("1"), "http://x"});
    EXPECT_EQ(f.app.state.status, "before");
    EXPECT_FALSE(player.is_playing);
    EXPECT_FALSE(player.current_track);
}

TEST(AppMessages, FreshStreamStartsPlayback) {
    struct Case {
        std::optional<std::string> preview;
        std::string url;
        bool is_preview;
        std::string status;
    };
    const Case cases[] = {
        {"https://p/1.m4a", "https://p/1.m4a", true, "Đang phát (nghe thử): Title 1"},
        {"https://p/1.m4a", "https://full/1", false, "Đang phát: Title 1 - Artist 1"},
        {std::nullopt, "https://full/1", false, "Đang phát: Title 1 - Artist 1"},
    };
    for (const auto& c : cases) {
        AppFixture f;
        f.app.player.expected_track_id = "1";
        handle_app_message(f.app, StreamReady{track("1", c.preview), c.url});
        EXPECT_EQ(f.app.state.status, c.status);
        EXPECT_EQ(f.app.player.is_preview, c.is_preview);
        EXPECT_EQ(f.app.player.stream_url, c.url);
        EXPECT_TRUE(f.app.player.is_playing);
    }
}

TEST(AppMessages, PlaybackErrorAndUpdates) {
    AppFixture f;
    auto& state = f.app.state;
    const auto update_text = [&] { return update_status_text(state, f.app.env.settings->update_server_base); };
    handle_app_message(f.app, PlaybackError{"hết"});
    EXPECT_EQ(state.status, "Lỗi phát nhạc: hết");

    state.update_checking = true;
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
    handle_app_message(f.app, LyricsLoaded{"1", lines});  // nothing current
    EXPECT_TRUE(state.lyrics_loading);
    f.app.player.current_track = track("1");
    handle_app_message(f.app, LyricsLoaded{"2", lines});
    EXPECT_TRUE(state.lyrics_loading);
    handle_app_message(f.app, LyricsLoaded{"1", lines});
    EXPECT_FALSE(state.lyrics_loading);
    EXPECT_EQ(state.lyrics_lines, lines);
    EXPECT_EQ(state.lyrics_scroll, 0.0f);
    handle_app_message(f.app, LyricsLoaded{"1", nullptr});
    EXPECT_FALSE(state.lyrics_lines);
}

// A player that can never reach a real tool: PATH leads to an empty folder.
struct IsolatedPlayer {
    test::TempDir dir;
    test::ScopedEnv path{"PATH", dir / "empty-bin"};
    AudioPlayer player{test::offline_settings(dir.path())};
};

TEST(PollPipeline, EndOfTrackTable) {
    struct Case {
        bool preview;
        std::optional<uint32_t> duration;
        uint32_t position;
        bool finished;
    };
    const Case cases[] = {
        {true, 240, 26, true},  {true, 240, 25, false},       {false, 240, 236, true}, {false, 240, 235, false},
        {false, 0, 15, true},   {false, 0, 14, false},        {false, std::nullopt, 15, true},
        {false, std::nullopt, 14, false}, {false, 3, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position));
        IsolatedPlayer isolated;
        AudioPlayer& player = isolated.player;
        player.current_track = track("1", std::nullopt, c.duration);
        player.is_preview = c.preview;
        player.is_playing = true;
        player.is_paused = true;
        player.position_secs = c.position;
        player.child = finished_child();
        poll_pipeline(player);
        EXPECT_FALSE(player.child);
        EXPECT_FALSE(player.is_playing);
        EXPECT_FALSE(player.is_paused);
        EXPECT_EQ(player.advance_pending, c.finished);
        EXPECT_EQ(player.position_secs, c.position);
        EXPECT_TRUE(player.current_track);
    }
}

TEST(PollPipeline, EndedPipelineStopsTheKaraokeClock) {
    // Playing, or paused 5 s ago, when the pipeline ends early (no network): the lyrics must
    // not go on being sung without sound.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        IsolatedPlayer isolated;
        AudioPlayer& player = isolated.player;
        const auto now = std::chrono::steady_clock::now();
        player.current_track = track("1");
        player.is_playing = true;
        player.is_paused = paused;
        player.started_at = now - std::chrono::milliseconds(40'500);
        if (paused) player.paused_at = now - std::chrono::seconds(5);
        player.position_secs = paused ? 35 : 40;
        player.child = finished_child();
        poll_pipeline(player);
        ASSERT_FALSE(player.advance_pending);
        for (const auto later : {std::chrono::seconds(0), std::chrono::seconds(30)}) {
            EXPECT_EQ(karaoke_clock_ms(player, now + later), player.position_secs * 1000u);
        }
        EXPECT_EQ(player.position_secs, paused ? 35u : 40u);
    }
}

TEST(PollPipeline, RunningChildAdvancesThePosition) {
    IsolatedPlayer isolated;
    AudioPlayer& player = isolated.player;
    auto child = spawn_process({"/bin/sleep", "5"});  // absolute: PATH leads nowhere here
    ASSERT_TRUE(child);
    player.child = std::move(*child);
    player.is_playing = true;
    player.start_offset_secs = 95;
    player.paused_secs = 3;
    player.started_at = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    poll_pipeline(player);
    EXPECT_EQ(player.position_secs, 102u);
    player.paused_secs = 60;  // more paused than played: never below the offset
    poll_pipeline(player);
    EXPECT_EQ(player.position_secs, 95u);
    player.is_paused = true;
    player.position_secs = 7;
    poll_pipeline(player);
    EXPECT_EQ(player.position_secs, 7u);
    // Releasing the player ends the child it started.
}

TEST(AutoAdvance, StartsTheEntryAfterTheSelectedOne) {
    AppFixture f;
    auto& state = f.app.state;
    state.list = fallback_chart_local();
    state.selected = 5;
    f.app.player.advance_pending = true;
    auto_advance(f.app);
    EXPECT_FALSE(f.app.player.advance_pending);
    EXPECT_EQ(state.selected, 6u);
    EXPECT_EQ(state.page, 0u);  // 6 / 8 on the wide screen
    EXPECT_EQ(f.app.player.expected_track_id, "7");
    EXPECT_EQ(state.status, "Đang tải: " + state.list[6].title + " - " + state.list[6].artist + "...");

    state.selected = 7;  // the last entry: nothing starts, no wrap
    f.app.player.advance_pending = true;
    auto_advance(f.app);
    EXPECT_FALSE(f.app.player.advance_pending);
    EXPECT_EQ(state.selected, 7u);
    EXPECT_EQ(f.app.player.expected_track_id, "7");
}

TEST(AutoAdvance, NarrowScreenPagesBySix) {
    AppFixture f(1024, 768);
    f.app.state.list = fallback_chart_local();
    f.app.state.selected = 5;
    f.app.player.advance_pending = true;
    auto_advance(f.app);
    EXPECT_EQ(f.app.state.page, 1u);
}

TEST(TrackStart, RecordsTheTrackAndResetsLyrics) {
    AppFixture f;
    auto& state = f.app.state;
    state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>();
    state.lyrics_scroll = 9.0f;
    f.app.player.is_playing = true;
    start_track_playback(track("42"), f.app);
    EXPECT_FALSE(state.lyrics_lines);
    EXPECT_EQ(state.lyrics_scroll, 0.0f);
    EXPECT_TRUE(state.lyrics_loading);
    EXPECT_FALSE(f.app.player.is_playing);
    EXPECT_EQ(f.app.player.current_track->id, "42");
    EXPECT_EQ(f.app.player.expected_track_id, "42");
    EXPECT_EQ(state.status, "Đang tải: Title 42 - Artist 42...");
}

TEST(ReloadChartList, UsesTheStoreOrTheBuiltInChart) {
    AppFixture f;
    auto& state = f.app.state;
    state.selected = 4;
    state.page = 1;
    reload_chart_list(f.app, BrowserTab::Global);
    EXPECT_EQ(state.list, fallback_chart_global());
    EXPECT_EQ(state.status, "Global Top 50 • 6 bài hát");
    EXPECT_EQ(state.selected, 0u);
    EXPECT_EQ(state.page, 0u);
    f.app.trending_store->write()->vietnam = {TrendingTrack{"9", 1, "T", "A", "B", "", std::nullopt, "vn"}};
    reload_chart_list(f.app, BrowserTab::TopVietnam);
    EXPECT_EQ(state.list.size(), 1u);
    EXPECT_EQ(state.status, "Top 50 Việt Nam • 1 bài hát");
}

}  // namespace
}  // namespace wavelark
