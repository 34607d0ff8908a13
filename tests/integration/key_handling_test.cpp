// The screen state machine: every action in every mode and tab, against a real main-task context.
#include <gtest/gtest.h>

#include <sstream>

#include <functional>
#include <string>
#include <vector>

#include "engine/trending/builtin_charts.hpp"
#include "main/key_handling.hpp"
#include "support/case_name.hpp"
#include "support/input_app_harness.hpp"
#include "ui/update_status.hpp"

namespace wavelark {
namespace {

using enum InputAction;
using test::InputAppHarness;
using test::input_test_track;
using test::input_test_tracks;

// One parameterized case: name labels it through PrintTo and test::case_name, setup may be empty
// (Applies checks it before calling), actions are pressed in order, and check is always called, so
// it must be set.
struct KeyCase {
    const char* name;
    std::function<void(InputAppHarness&)> setup;
    std::vector<InputAction> actions;
    std::function<void(InputAppHarness&)> check;
};

// Each action is handled in order on the test thread with nothing else in between, so a case sees
// the combined effect of all its presses.
void press_all(InputAppHarness& h, const std::vector<InputAction>& actions) {
    for (InputAction action : actions) handle_input_action(h.app, action);
}

// Builds a setup that fills the list with `length` test tracks and selects `selected`, deriving
// the page from the harness's per_page; for example selected 6 with 6 per page gives page 1.
// Arguments are captured by value, so the returned function can outlive the call.
std::function<void(InputAppHarness&)> list_at(size_t length, size_t selected, BrowserTab tab = BrowserTab::TopVietnam,
                                               AppMode mode = AppMode::List) {
    return [=](InputAppHarness& h) {
        h.app.state.list = input_test_tracks(length);
        h.app.state.selected = selected;
        h.app.state.page = selected / h.app.per_page;
        h.app.state.tab = tab;
        h.app.state.mode = mode;
    };
}

// Opens the search keyboard at the given key with the given query; tab and list stay at the
// harness defaults, which OtherActionsDoNothing relies on when it expects TopVietnam.
std::function<void(InputAppHarness&)> keyboard_at(size_t row, size_t col, std::string query = "") {
    return [=](InputAppHarness& h) {
        h.app.state.mode = AppMode::SearchKeyboard;
        h.app.state.keyboard_row = row;
        h.app.state.keyboard_col = col;
        h.app.state.query = query;
    };
}

void expect_selection(InputAppHarness& h, size_t selected, size_t page) {
    EXPECT_EQ(h.app.state.selected, selected);
    EXPECT_EQ(h.app.state.page, page);
}

// A started entry shows up in four places: the player's current track, its expected track id, a
// loading status line built from the title and artist, and lyrics_loading.
void expect_started(InputAppHarness& h, size_t entry) {
    const Track expected = input_test_track(entry);
    ASSERT_TRUE(h.app.player.view().current_track.has_value());
    EXPECT_EQ(*h.app.player.view().current_track, expected);
    EXPECT_EQ(h.app.player.view().expected_track_id, expected.id);
    EXPECT_EQ(h.app.state.status, "Đang tải: " + expected.title + " - " + expected.artist + "...");
    EXPECT_TRUE(h.app.state.lyrics_loading);
}

// Also used after Exit and after a finished install, where stopping the player clears its current
// track.
void expect_nothing_started(InputAppHarness& h) { EXPECT_FALSE(h.app.player.view().current_track.has_value()); }

// Status text is rendered with the settings' update server base, which is why the expected update
// texts contain that URL.
std::string update_text(InputAppHarness& h) {
    return update_status_text(h.app.state, h.app.env.settings->update_server_base);
}

void expect_keyboard(InputAppHarness& h, size_t row, size_t col) {
    EXPECT_EQ(h.app.state.keyboard_row, row);
    EXPECT_EQ(h.app.state.keyboard_col, col);
}

// Lets gtest print a case by its name rather than by its raw bytes in failure output.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyHandling : public ::testing::TestWithParam<KeyCase> {};

// Each case gets a fresh harness, so nothing carries over between cases.
TEST_P(KeyHandling, Applies) {
    InputAppHarness h;
    const KeyCase& c = GetParam();
    if (c.setup) c.setup(h);
    press_all(h, c.actions);
    c.check(h);
}

// ---- List mode: selection on a 3-column grid (6 entries per page).
INSTANTIATE_TEST_SUITE_P(
    ListSelection, KeyHandling,
    ::testing::Values(
        KeyCase{"DownPastTheEndDoesNothing", list_at(7, 5), {Down}, [](InputAppHarness& h) { expect_selection(h, 5, 0); }},
        KeyCase{"DownOneRow", list_at(7, 3), {Down}, [](InputAppHarness& h) { expect_selection(h, 6, 1); }},
        KeyCase{"UpFromTheFirstRowDoesNothing", list_at(7, 2), {Up}, [](InputAppHarness& h) { expect_selection(h, 2, 0); }},
        KeyCase{"UpOneRow", list_at(7, 6), {Up}, [](InputAppHarness& h) { expect_selection(h, 3, 0); }},
        KeyCase{"LeftAtTheFirstEntryDoesNothing", list_at(7, 0), {Left}, [](InputAppHarness& h) { expect_selection(h, 0, 0); }},
        KeyCase{"RightAtTheLastEntryDoesNothing", list_at(7, 6), {Right}, [](InputAppHarness& h) { expect_selection(h, 6, 1); }},
        KeyCase{"RightOntoTheNextPage", list_at(7, 5), {Right}, [](InputAppHarness& h) { expect_selection(h, 6, 1); }},
        KeyCase{"LeftBackToTheFirstPage", list_at(7, 6), {Left}, [](InputAppHarness& h) { expect_selection(h, 5, 0); }},
        KeyCase{"MovesOnAnEmptyListDoNothing", list_at(0, 0), {Up, Down, Left, Right},
                [](InputAppHarness& h) { expect_selection(h, 0, 0); }},
        KeyCase{"FourColumnsOnAWideScreen",
                [](InputAppHarness& h) {
                    // list_at set the page with the default per_page before the override, but
                    // selection 3 is on page 0 either way. With 4 columns, each Down adds 4: 3 → 7
                    // → 11 → 15, and 15 / 8 puts it on page 1.
                    list_at(20, 3)(h);
                    h.app.cols = 4;
                    h.app.per_page = 8;
                },
                {Down, Down, Down},
                [](InputAppHarness& h) { expect_selection(h, 15, 1); }}),
    test::case_name);

// ---- List mode: the other actions on the chart and search tabs.
INSTANTIATE_TEST_SUITE_P(
    ListActions, KeyHandling,
    ::testing::Values(
        KeyCase{"ConfirmStartsTheSelectedEntry", list_at(7, 2), {Confirm},
                [](InputAppHarness& h) {
                    // Confirm opens the player on the selected entry and leaves the selection
                    // where it was.
                    EXPECT_EQ(h.app.state.mode, AppMode::NowPlaying);
                    expect_started(h, 2);
                    expect_selection(h, 2, 0);
                }},
        KeyCase{"ConfirmOnAnEmptyListStays", list_at(0, 0, BrowserTab::SearchResults), {Confirm},
                [](InputAppHarness& h) {
                    // With nothing to start, Confirm leaves the mode unchanged.
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                    expect_nothing_started(h);
                }},
        KeyCase{"CancelWithNothingLoadedDoesNothing", list_at(3, 0), {Cancel},
                [](InputAppHarness& h) { EXPECT_EQ(h.app.state.mode, AppMode::List); }},
        KeyCase{"CancelWithALoadedTrackOpensThePlayer",
                [](InputAppHarness& h) {
                    // The track is loaded straight into the player rather than started from the
                    // list; having a loaded track is what lets Cancel open the player.
                    list_at(3, 0)(h);
                    h.app.player.load_track(input_test_track(9));
                },
                {Cancel}, [](InputAppHarness& h) { EXPECT_EQ(h.app.state.mode, AppMode::NowPlaying); }},
        KeyCase{"ToggleDrawerOpensTheEmptyPlayer", list_at(3, 1), {ToggleDrawer},
                [](InputAppHarness& h) {
                    // Unlike Cancel, ToggleDrawer opens the player even when no track is loaded.
                    EXPECT_EQ(h.app.state.mode, AppMode::NowPlaying);
                    expect_nothing_started(h);
                }},
        KeyCase{"SearchOpensTheKeyboardOnQ",
                [](InputAppHarness& h) {
                    // The query and a far keyboard position are set first, to show that Search
                    // moves the cursor to row 1, column 0 but keeps the query.
                    list_at(3, 1)(h);
                    h.app.state.query = "abc";
                    h.app.state.keyboard_row = 3;
                    h.app.state.keyboard_col = 7;
                },
                {Search},
                [](InputAppHarness& h) {
                    EXPECT_EQ(h.app.state.mode, AppMode::SearchKeyboard);
                    expect_keyboard(h, 1, 0);
                    EXPECT_EQ(h.app.state.query, "abc");
                }},
        KeyCase{"ToggleEqSwitchesTheProfile", list_at(3, 0), {ToggleEq},
                [](InputAppHarness& h) {
                    // The harness starts on BassBoost (see OtherActionsDoNothing), and one
                    // ToggleEq advances to Audiophile; the cycle is BassBoost, Audiophile,
                    // VocalClarity, then back.
                    EXPECT_EQ(h.app.player.view().eq_profile, EqProfile::Audiophile);
                    EXPECT_EQ(h.app.state.status, "Âm sắc: AUDIOPHILE (Cân Bằng)");
                }},
        KeyCase{"ToggleAudioOutputSwitchesTheProfileToo", list_at(3, 0), {ToggleAudioOutput, ToggleEq},
                [](InputAppHarness& h) {
                    // In list mode ToggleAudioOutput advances the same profile cycle, so two
                    // advances from BassBoost give VocalClarity.
                    EXPECT_EQ(h.app.player.view().eq_profile, EqProfile::VocalClarity);
                    EXPECT_EQ(h.app.state.status, "Âm sắc: VOCAL (Rõ Giọng)");
                }},
        KeyCase{"ThreeSwitchesComeBackToBassBoost", list_at(0, 0, BrowserTab::Update),
                {ToggleEq, ToggleEq, ToggleAudioOutput},
                [](InputAppHarness& h) {
                    // Three advances make a full cycle, and the keys work on the Update tab with
                    // an empty list.
                    EXPECT_EQ(h.app.player.view().eq_profile, EqProfile::BassBoost);
                    EXPECT_EQ(h.app.state.status, "Âm sắc: BASS BOOST (Trầm Ấm)");
                }},
        KeyCase{"ExitStopsAndEndsTheRun",
                [](InputAppHarness& h) {
                    list_at(3, 0)(h);
                    h.app.player.load_track(input_test_track(1));
                },
                {Exit},
                [](InputAppHarness& h) {
                    // Exit stops the player as well as ending the run: the track is cleared and
                    // keep_audio stays false.
                    EXPECT_FALSE(h.app.running);
                    expect_nothing_started(h);  // stopped: the player holds no track any more
                    EXPECT_FALSE(h.app.player.view().keep_audio);
                }},
        KeyCase{"ActionsAfterAnExitStillApply", list_at(3, 0), {Exit, NextTab},
                [](InputAppHarness& h) {
                    // Exit only clears running; later actions are still handled, so NextTab moves
                    // from TopVietnam to Global.
                    EXPECT_FALSE(h.app.running);
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Global);
                }}),
    test::case_name);

// ---- Tab changes.
INSTANTIATE_TEST_SUITE_P(
    Tabs, KeyHandling,
    ::testing::Values(
        KeyCase{"NextTabToGlobalLoadsTheGlobalChart", list_at(8, 5), {NextTab},
                [](InputAppHarness& h) {
                    // The Global tab replaces the list with its chart, here the built-in fallback
                    // of 6 entries, puts the chart name and count in the status line, and resets
                    // the selection.
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Global);
                    EXPECT_EQ(h.app.state.list, fallback_chart_global());
                    EXPECT_EQ(h.app.state.status, "Global Top 50 • 6 bài hát");
                    expect_selection(h, 0, 0);
                }},
        KeyCase{"NextTabToSearchResultsEmptiesTheList",
                [](InputAppHarness& h) {
                    // The query is set beforehand to show that moving onto SearchResults empties
                    // the list but keeps the old query.
                    list_at(6, 4, BrowserTab::Global)(h);
                    h.app.state.query = "old";
                },
                {NextTab},
                [](InputAppHarness& h) {
                    EXPECT_EQ(h.app.state.tab, BrowserTab::SearchResults);
                    EXPECT_TRUE(h.app.state.list.empty());
                    EXPECT_EQ(h.app.state.status, "Bấm [X] để mở bàn phím tìm kiếm");
                    EXPECT_EQ(h.app.state.query, "old");
                    expect_selection(h, 0, 0);
                }},
        KeyCase{"PrevTabFromTheFirstTabGoesToUpdateAndChecks",
                [](InputAppHarness& h) {
                    // The status and progress are preset to show that entering the Update tab
                    // leaves both alone.
                    list_at(8, 7)(h);
                    h.app.state.status = "kept";
                    h.app.state.update_progress = UpdateProgress::Unreachable;
                },
                {PrevTab},
                [](InputAppHarness& h) {
                    // PrevTab from the first tab wraps round to Update. With no stored update info
                    // and no check running, entering the tab empties the list and starts a check,
                    // and one UpdateChecked message arrives.
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Update);
                    EXPECT_TRUE(h.app.state.list.empty());
                    EXPECT_TRUE(h.app.state.update_checking);
                    EXPECT_EQ(h.app.state.status, "kept");
                    EXPECT_EQ(h.app.state.update_progress, UpdateProgress::Unreachable);
                    expect_selection(h, 0, 0);
                    EXPECT_EQ(h.wait_for_messages<UpdateChecked>(1), 1u);
                }},
        KeyCase{"UpdateTabWithStoredInformationDoesNotCheck",
                [](InputAppHarness& h) {
                    list_at(8, 0, BrowserTab::SearchResults)(h);
                    // With update information already stored, entering the tab does not start a
                    // new check.
                    h.app.state.update_info = UpdateInfo{"1.3.5", "1.3.5", "u", "", false};
                },
                {NextTab},
                [](InputAppHarness& h) {
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Update);
                    EXPECT_FALSE(h.app.state.update_checking);
                }},
        KeyCase{"UpdateTabWhileACheckRunsDoesNotCheckAgain",
                [](InputAppHarness& h) {
                    list_at(8, 0, BrowserTab::SearchResults)(h);
                    // With a check already marked as running, entering Update twice (SearchResults
                    // → Update → SearchResults → Update) starts nothing new, so the app queue
                    // stays empty.
                    h.app.state.update_checking = true;
                },
                {NextTab, PrevTab, NextTab},
                [](InputAppHarness& h) {
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Update);
                    EXPECT_TRUE(h.app.state.update_checking);
                    EXPECT_EQ(h.app.app_rx.size(), 0u);
                }},
        KeyCase{"NextTabOnUpdateGoesBackToTheVietnameseChart",
                [](InputAppHarness& h) {
                    list_at(0, 0, BrowserTab::Update)(h);
                    h.app.state.update_checking = true;
                },
                {NextTab},
                [](InputAppHarness& h) {
                    // NextTab from Update wraps to TopVietnam, whose list is the built-in local
                    // fallback of 8 entries while the store holds no entries for that chart.
                    EXPECT_EQ(h.app.state.tab, BrowserTab::TopVietnam);
                    EXPECT_EQ(h.app.state.list, fallback_chart_local());
                    EXPECT_EQ(h.app.state.status, "Top 50 Việt Nam • 8 bài hát");
                }},
        KeyCase{"CancelOnUpdateGoesToTheVietnameseChart",
                [](InputAppHarness& h) {
                    list_at(0, 0, BrowserTab::Update)(h);
                    h.app.state.update_checking = true;
                },
                {Cancel},
                [](InputAppHarness& h) {
                    // Cancel on the Update tab returns to the first chart in list mode with its 8
                    // fallback entries.
                    EXPECT_EQ(h.app.state.tab, BrowserTab::TopVietnam);
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                    EXPECT_EQ(h.app.state.list.size(), 8u);
                }},
        KeyCase{"ChartTabsReadTheStore",
                [](InputAppHarness& h) {
                    list_at(0, 0, BrowserTab::SearchResults)(h);
                    TrendingTrack entry;
                    entry.id = "vn-1";
                    entry.rank = 1;
                    entry.title = "Cached";
                    entry.region = "VN";
                    // Only the Vietnam chart is written to the store; the two PrevTabs pass
                    // through Global to reach TopVietnam.
                    h.app.trending_store->write()->vietnam = {entry};
                },
                {PrevTab, PrevTab},
                [](InputAppHarness& h) {
                    // The chart tab reads the stored entry instead of the fallback, and the count
                    // in the status line follows it.
                    EXPECT_EQ(h.app.state.tab, BrowserTab::TopVietnam);
                    ASSERT_EQ(h.app.state.list.size(), 1u);
                    EXPECT_EQ(h.app.state.list[0].id, "vn-1");
                    EXPECT_EQ(h.app.state.status, "Top 50 Việt Nam • 1 bài hát");
                }},
        KeyCase{"AFullRoundOfTabs",
                [](InputAppHarness& h) {
                    list_at(0, 0)(h);
                    // Marking a check as running keeps the pass through Update from spawning a
                    // job; four NextTabs make one full round of the tabs.
                    h.app.state.update_checking = true;
                },
                {NextTab, NextTab, NextTab, NextTab},
                [](InputAppHarness& h) { EXPECT_EQ(h.app.state.tab, BrowserTab::TopVietnam); }}),
    test::case_name);

// ---- The update tab.
INSTANTIATE_TEST_SUITE_P(
    UpdateTab, KeyHandling,
    ::testing::Values(
        KeyCase{"SearchThreeTimesSpawnsThreeChecks", list_at(0, 0, BrowserTab::Update), {Search, Search, Search},
                [](InputAppHarness& h) {
                    // On the Update tab, Search starts a check every time, even while one is
                    // marked as running, unlike entering the tab. Three UpdateChecked messages
                    // arrive, and after the runtime shuts down nothing more is left in the app
                    // queue.
                    EXPECT_TRUE(h.app.state.update_checking);
                    EXPECT_EQ(update_text(h), "Đang kết nối tới http://127.0.0.1:9...");
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                    EXPECT_EQ(h.wait_for_messages<UpdateChecked>(3), 3u);
                    h.runtime.shutdown();
                    EXPECT_EQ(h.app.app_rx.size(), 0u);
                }},
        KeyCase{"ConfirmBeforeAnyCheckInstalls", list_at(0, 0, BrowserTab::Update), {Confirm},
                [](InputAppHarness& h) {
                    // Confirm starts an install even when no check has been made: the status text
                    // names the server it downloads from, the run goes on, and one UpdateInstalled
                    // message arrives.
                    EXPECT_TRUE(h.app.state.update_installing);
                    EXPECT_EQ(update_text(h), "Đang tải bản cập nhật từ http://127.0.0.1:9...");
                    EXPECT_TRUE(h.app.running);
                    EXPECT_EQ(h.wait_for_messages<UpdateInstalled>(1), 1u);
                }},
        KeyCase{"ConfirmWhileInstallingDoesNothing",
                [](InputAppHarness& h) {
                    // With an install already running, Confirm changes nothing and queues no job.
                    list_at(0, 0, BrowserTab::Update)(h);
                    h.app.state.update_installing = true;
                    h.app.state.update_progress = UpdateProgress::Downloading;
                },
                {Confirm},
                [](InputAppHarness& h) {
                    EXPECT_EQ(h.app.state.update_progress, UpdateProgress::Downloading);
                    EXPECT_TRUE(h.app.running);
                    EXPECT_EQ(h.app.app_rx.size(), 0u);
                }},
        KeyCase{"ConfirmAfterASuccessfulInstallEndsTheRun",
                [](InputAppHarness& h) {
                    // A track is loaded so the test can see that the player is stopped when the
                    // finished install ends the run.
                    list_at(0, 0, BrowserTab::Update)(h);
                    h.app.state.update_progress = UpdateProgress::Installed;
                    h.app.state.update_install_text = "Cập nhật thành công! Đang khởi động lại...";
                    h.app.player.load_track(input_test_track(1));
                },
                {Confirm},
                [](InputAppHarness& h) {
                    EXPECT_FALSE(h.app.running);
                    expect_nothing_started(h);
                    EXPECT_FALSE(h.app.state.update_installing);
                }},
        KeyCase{"MovesAndDrawerDoNothing", list_at(0, 0, BrowserTab::Update), {Up, Down, Left, Right, ToggleDrawer},
                [](InputAppHarness& h) {
                    // Moves and ToggleDrawer have no effect on the Update tab: the mode, tab and
                    // selection all stay as they were.
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Update);
                    expect_selection(h, 0, 0);
                }}),
    test::case_name);

// ---- Now playing.
INSTANTIATE_TEST_SUITE_P(
    NowPlaying, KeyHandling,
    ::testing::Values(
        KeyCase{"LeftOnTheFirstEntryDoesNothing", list_at(7, 0, BrowserTab::TopVietnam, AppMode::NowPlaying),
                {Left, PrevTab},
                [](InputAppHarness& h) {
                    // In the player, Left and PrevTab both mean the previous entry; at entry 0
                    // neither moves or starts anything.
                    expect_selection(h, 0, 0);
                    expect_nothing_started(h);
                }},
        KeyCase{"RightOnTheLastEntryDoesNothing", list_at(7, 6, BrowserTab::TopVietnam, AppMode::NowPlaying),
                {Right, NextTab},
                [](InputAppHarness& h) {
                    // Right and NextTab both mean the next entry; at the last entry, 6, neither
                    // does anything.
                    expect_selection(h, 6, 1);
                    expect_nothing_started(h);
                }},
        KeyCase{"LeftStartsThePreviousEntry", list_at(7, 6, BrowserTab::TopVietnam, AppMode::NowPlaying), {Left},
                [](InputAppHarness& h) {
                    // Left from 6 selects 5, which is on page 0 with 6 per page, and starts it
                    // while staying in the player.
                    expect_selection(h, 5, 0);
                    expect_started(h, 5);
                    EXPECT_EQ(h.app.state.mode, AppMode::NowPlaying);
                }},
        KeyCase{"NextTabStartsTheNextEntry", list_at(7, 5, BrowserTab::TopVietnam, AppMode::NowPlaying), {NextTab},
                [](InputAppHarness& h) {
                    // In the player NextTab moves to the next entry and does not change the
                    // browser tab; 5 → 6 also moves to page 1.
                    expect_selection(h, 6, 1);
                    expect_started(h, 6);
                    EXPECT_EQ(h.app.state.tab, BrowserTab::TopVietnam);
                }},
        KeyCase{"PrevTabBeyondAShorterListMovesWithoutStarting",
                [](InputAppHarness& h) {
                    list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying)(h);
                    // A selection beyond the 3-entry list, as if the list had shrunk since the
                    // entry was chosen.
                    h.app.state.selected = 9;
                },
                {PrevTab},
                [](InputAppHarness& h) {
                    // PrevTab still moves 9 → 8 (page 8 / 6 = 1), but entry 8 is not in the list,
                    // so nothing starts.
                    expect_selection(h, 8, 1);
                    expect_nothing_started(h);
                }},
        KeyCase{"UpAndDownSwitchTheEqualiser", list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying), {Up, Down},
                [](InputAppHarness& h) {
                    // In the player, Up and Down both advance the profile cycle, so two presses
                    // from BassBoost give VocalClarity; the status uses the player's own EQ
                    // wording.
                    EXPECT_EQ(h.app.player.view().eq_profile, EqProfile::VocalClarity);
                    EXPECT_EQ(h.app.state.status, "Âm sắc EQ: VOCAL (Rõ Giọng)");
                }},
        KeyCase{"ToggleAudioOutputSwitchesTheEqualiser",
                list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying), {ToggleAudioOutput},
                [](InputAppHarness& h) { EXPECT_EQ(h.app.state.status, "Âm sắc EQ: AUDIOPHILE (Cân Bằng)"); }},
        KeyCase{"CancelGoesBackToTheList", list_at(3, 0, BrowserTab::Global, AppMode::NowPlaying), {Cancel},
                [](InputAppHarness& h) {
                    // Cancel returns to the list and keeps the browser tab that was open.
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                    EXPECT_EQ(h.app.state.tab, BrowserTab::Global);
                }},
        KeyCase{"ToggleDrawerSwitchesTheView", list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying),
                {ToggleDrawer, ToggleDrawer, ToggleDrawer},
                [](InputAppHarness& h) { EXPECT_TRUE(h.app.state.lyrics_view); }},
        KeyCase{"ConfirmAndPlayPauseKeepTheMode", list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying),
                {Confirm, TogglePlayPause},
                [](InputAppHarness& h) {
                    // Neither key changes the mode or ends the run.
                    EXPECT_EQ(h.app.state.mode, AppMode::NowPlaying);
                    EXPECT_TRUE(h.app.running);
                }},
        KeyCase{"ExitStopsAndEndsTheRun",
                [](InputAppHarness& h) {
                    list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying)(h);
                    h.app.player.load_track(input_test_track(1));
                },
                {Exit},
                [](InputAppHarness& h) {
                    EXPECT_FALSE(h.app.running);
                    expect_nothing_started(h);
                    // Exit behaves the same in the player as in the list: stop, clear the track
                    // and do not keep audio.
                    EXPECT_FALSE(h.app.player.view().keep_audio);
                }},
        KeyCase{"SearchChoosesBackgroundPlayEvenWithNothingLoaded",
                list_at(0, 0, BrowserTab::TopVietnam, AppMode::NowPlaying), {Search},
                [](InputAppHarness& h) {
                    // Search in the player ends the run but keeps audio going, and writes "1" to
                    // the marker file even when no track is loaded.
                    EXPECT_FALSE(h.app.running);
                    EXPECT_TRUE(h.app.player.view().keep_audio);
                    EXPECT_EQ(test::read_text_file(h.settings->background_marker), "1");
                }},
        KeyCase{"BackgroundPlayKeepsThePlayingTrack",
                [](InputAppHarness& h) {
                    list_at(3, 0, BrowserTab::TopVietnam, AppMode::NowPlaying)(h);
                    h.app.player.load_track(input_test_track(2));
                    // A marker with other content already exists, to show that it is overwritten,
                    // not appended to.
                    std::ofstream(h.settings->background_marker) << "stale content";
                },
                {Search},
                [](InputAppHarness& h) {
                    EXPECT_TRUE(h.app.player.view().keep_audio);
                    EXPECT_EQ(h.app.player.view().current_track, input_test_track(2));
                    // The loaded track stays current and the marker now holds exactly "1".
                    EXPECT_EQ(test::read_text_file(h.settings->background_marker), "1");
                }},
        KeyCase{"BackgroundPlayGoesOnWhenTheMarkerCannotBeWritten",
                [](InputAppHarness& h) {
                    list_at(0, 0, BrowserTab::TopVietnam, AppMode::NowPlaying)(h);
                    // The marker path points into folders that do not exist, so writing it fails.
                    h.settings->background_marker = h.dir / "missing/folder/wavelark-bg";
                },
                {Search},
                [](InputAppHarness& h) {
                    // A failed marker write does not stop background play: the run still ends with
                    // keep_audio set.
                    EXPECT_FALSE(h.app.running);
                    EXPECT_TRUE(h.app.player.view().keep_audio);
                }}),
    test::case_name);

// ---- The search keyboard.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeyHandling,
    ::testing::Values(
        KeyCase{"DownFromDelLandsOnSearch", keyboard_at(2, 9), {Down}, [](InputAppHarness& h) { expect_keyboard(h, 3, 8); }},
        KeyCase{"UpFromSearchLandsOnL", keyboard_at(3, 8), {Up}, [](InputAppHarness& h) { expect_keyboard(h, 2, 8); }},
        KeyCase{"RightOnZeroStays", keyboard_at(0, 9), {Right}, [](InputAppHarness& h) { expect_keyboard(h, 0, 9); }},
        KeyCase{"RightOnPStays", keyboard_at(1, 9), {Right}, [](InputAppHarness& h) { expect_keyboard(h, 1, 9); }},
        KeyCase{"RightOnDelStays", keyboard_at(2, 9), {Right}, [](InputAppHarness& h) { expect_keyboard(h, 2, 9); }},
        KeyCase{"RightOnSearchStays", keyboard_at(3, 8), {Right}, [](InputAppHarness& h) { expect_keyboard(h, 3, 8); }},
        KeyCase{"UpOnTheTopRowStays", keyboard_at(0, 4), {Up}, [](InputAppHarness& h) { expect_keyboard(h, 0, 4); }},
        KeyCase{"DownOnTheBottomRowStays", keyboard_at(3, 2), {Down}, [](InputAppHarness& h) { expect_keyboard(h, 3, 2); }},
        KeyCase{"LeftOnTheFirstColumnStays", keyboard_at(1, 0), {Left}, [](InputAppHarness& h) { expect_keyboard(h, 1, 0); }},
        KeyCase{"MovesAcrossTheKeyboard", keyboard_at(1, 0), {Right, Right, Down, Left, Up, Up},
                [](InputAppHarness& h) { expect_keyboard(h, 0, 1); }},
        KeyCase{"TypingLettersAndDigits", keyboard_at(1, 0), {Confirm, Up, Right, Confirm, Down, Down, Down, Confirm},
                [](InputAppHarness& h) {
                    // Traced from (1,0): Confirm types Q; Up goes to (0,0) and Right to (0,1),
                    // where Confirm types 2; three Downs reach (3,1), where Confirm types X.
                    // Typing keeps the keyboard open.
                    EXPECT_EQ(h.app.state.query, "Q2X");
                    EXPECT_EQ(h.app.state.mode, AppMode::SearchKeyboard);
                }},
        KeyCase{"SpaceAndDel", keyboard_at(3, 7, "AB"), {Confirm, Confirm, Up, Right, Right, Confirm},
                [](InputAppHarness& h) { EXPECT_EQ(h.app.state.query, "AB "); }},
        KeyCase{"DelOnAnEmptyQuery", keyboard_at(2, 9, ""), {Confirm}, [](InputAppHarness& h) {
                    // Del on an empty query leaves it empty and keeps the keyboard open.
                    EXPECT_EQ(h.app.state.query, "");
                    EXPECT_EQ(h.app.state.mode, AppMode::SearchKeyboard);
                }},
        KeyCase{"DelRemovesAWholeCharacter", keyboard_at(2, 9, "Aé"), {Confirm},
                [](InputAppHarness& h) { EXPECT_EQ(h.app.state.query, "A"); }},
        KeyCase{"SearchKeyWithOnlySpacesDoesNothing",
                [](InputAppHarness& h) {
                    // A query of spaces only, with a known status, to show that the search key
                    // then leaves the status unchanged.
                    keyboard_at(3, 8, "   ")(h);
                    h.app.state.status = "before";
                },
                {Confirm},
                [](InputAppHarness& h) {
                    EXPECT_EQ(h.app.state.status, "before");
                    EXPECT_EQ(h.app.state.query, "   ");
                }},
        KeyCase{"SearchKeySearchesTheTrimmedQuery", keyboard_at(3, 8, "  ABC "), {Confirm},
                [](InputAppHarness& h) {
                    // The search uses the trimmed query in the status, but the stored query keeps
                    // its spaces and the keyboard stays open.
                    EXPECT_EQ(h.app.state.status, "Đang tìm kiếm 'ABC'...");
                    EXPECT_EQ(h.app.state.query, "  ABC ");
                    EXPECT_EQ(h.app.state.mode, AppMode::SearchKeyboard);
                }},
        KeyCase{"CancelRemovesTheLastCharacter", keyboard_at(1, 3, "AB"), {Cancel},
                [](InputAppHarness& h) {
                    // In the keyboard, Cancel works as backspace while the query is not empty.
                    EXPECT_EQ(h.app.state.query, "A");
                    EXPECT_EQ(h.app.state.mode, AppMode::SearchKeyboard);
                }},
        KeyCase{"CancelOnAnEmptyQueryClosesTheKeyboard", keyboard_at(1, 3, "A"), {Cancel, Cancel},
                [](InputAppHarness& h) {
                    // The first Cancel removes "A", and the second, on the now-empty query, closes
                    // the keyboard to the list.
                    EXPECT_EQ(h.app.state.query, "");
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                }},
        KeyCase{"SearchClosesTheKeyboardKeepingTheQuery", keyboard_at(1, 3, "AB"), {Search},
                [](InputAppHarness& h) {
                    // Search closes the keyboard straight away and keeps the query as typed.
                    EXPECT_EQ(h.app.state.query, "AB");
                    EXPECT_EQ(h.app.state.mode, AppMode::List);
                }},
        KeyCase{"ExitEndsTheRunAtOnce", keyboard_at(1, 3, "AB"), {Exit},
                [](InputAppHarness& h) { EXPECT_FALSE(h.app.running); }},
        KeyCase{"OtherActionsDoNothing",
                [](InputAppHarness& h) {
                    keyboard_at(1, 3, "AB")(h);
                    h.app.state.status = "before";
                },
                {ToggleDrawer, PrevTab, NextTab, TogglePlayPause, VolumeDown, VolumeUp, ToggleAudioOutput, ToggleEq},
                [](InputAppHarness& h) {
                    // None of these actions reach the keyboard state: the volume stays at the
                    // harness's 40 and the profile at BassBoost.
                    EXPECT_EQ(h.app.state.mode, AppMode::SearchKeyboard);
                    EXPECT_EQ(h.app.state.tab, BrowserTab::TopVietnam);
                    EXPECT_EQ(h.app.state.status, "before");
                    EXPECT_EQ(h.app.player.view().volume_percent, 40u);
                    EXPECT_EQ(h.app.player.view().eq_profile, EqProfile::BassBoost);
                    EXPECT_EQ(h.app.state.query, "AB");
                    expect_keyboard(h, 1, 3);
                }}),
    test::case_name);

// ---- Volume steps, in both modes that handle them, from the harness's 40 %. The step arithmetic
// for volumes no key reaches (42, 250) is the table of VolumeKeys.StepTable.
struct VolumeCase {
    // How many times `action` is pressed in a row.
    size_t presses;
    InputAction action;
    // Expected volume percent after the presses, starting from 40.
    uint32_t expected;
};

// Each volume case runs once in List mode and once in NowPlaying.
class Volume : public ::testing::TestWithParam<std::tuple<VolumeCase, AppMode>> {};

TEST_P(Volume, Steps) {
    const auto& [c, mode] = GetParam();
    InputAppHarness h;
    h.app.state.mode = mode;
    h.app.state.status = "before";
    ASSERT_EQ(h.app.player.view().volume_percent, 40u);
    press_all(h, std::vector<InputAction>(c.presses, c.action));
    EXPECT_EQ(h.app.player.view().volume_percent, c.expected);
    // Volume keys never write the status line.
    EXPECT_EQ(h.app.state.status, "before");
}

// Steps are 5 points: 12 presses up give 40 + 60 = 100, and a 13th stays at 100; 8 presses down
// give 40 - 40 = 0, and a 9th stays at 0.
INSTANTIATE_TEST_SUITE_P(Steps, Volume,
                         ::testing::Combine(::testing::Values(VolumeCase{1, VolumeUp, 45},
                                                              VolumeCase{1, VolumeDown, 35},
                                                              VolumeCase{12, VolumeUp, 100},
                                                              VolumeCase{13, VolumeUp, 100},
                                                              VolumeCase{8, VolumeDown, 0},
                                                              VolumeCase{9, VolumeDown, 0}),
                                            ::testing::Values(AppMode::List, AppMode::NowPlaying)));

// ---- Start-up guards, measured on the app's clock from loop_started.
struct GuardCase {
    const char* name;
    AppMode mode;
    BrowserTab tab;
    InputAction action;
    // Elapsed time the harness clock is set to before the press.
    int64_t ms;  // since loop_started; negative: the clock went backwards
    // Whether the action takes effect; what that means depends on the action and tab, as checked
    // at the end of DropsEarlyPresses.
    bool acts;
    // Expected [Input] and [Native] lines only, each ending in a newline; empty when none.
    const char* log;  // what stderr must show
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class StartupGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(StartupGuard, DropsEarlyPresses) {
    const GuardCase& c = GetParam();
    InputAppHarness h;
    h.app.state.mode = c.mode;
    h.app.state.tab = c.tab;
    h.app.state.list = input_test_tracks(3);
    // Back from a minute after the start to `ms` after it: make_app took `loop_started` from this clock.
    h.system.advance(std::chrono::milliseconds(c.ms) - InputAppHarness::kLongAfterStart);
    ::testing::internal::CaptureStderr();
    handle_input_action(h.app, c.action);
    // Only the key handling's own lines: jobs started by a press log on their own threads.
    std::string err;
    // Filters stderr line by line and keeps only lines with the two key-handling prefixes, in
    // order.
    std::istringstream lines(::testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("[Input]") || line.starts_with("[Native]")) err += line + "\n";
    EXPECT_EQ(err, c.log);
    // "Acts" means three things here: an Exit ended the run, a Confirm on the Update tab started
    // an install, and any other Confirm opened the player on a started track.
    if (c.action == Exit) {
        EXPECT_EQ(h.app.running, !c.acts);
    } else if (c.tab == BrowserTab::Update) {
        EXPECT_EQ(h.app.state.update_installing, c.acts);
    } else {
        EXPECT_EQ(h.app.state.mode == AppMode::NowPlaying, c.acts);
        EXPECT_EQ(h.app.player.view().current_track.has_value(), c.acts);
    }
}

// On the chart and update tabs Confirm is dropped below 1200 ms and logged with the elapsed time;
// a clock gone backwards is logged as 0 ms. Exit in the list and the player is dropped silently
// below 1500 ms and logged when it acts. Exit from the search keyboard works even at 0 ms.
INSTANTIATE_TEST_SUITE_P(
    Guards, StartupGuard,
    ::testing::Values(
        GuardCase{"ConfirmAt1199", AppMode::List, BrowserTab::TopVietnam, Confirm, 1199, false,
                  "[Input] Ignored startup button press (1199ms)\n"},
        GuardCase{"ConfirmAt1200", AppMode::List, BrowserTab::TopVietnam, Confirm, 1200, true, ""},
        GuardCase{"ConfirmAtZero", AppMode::List, BrowserTab::Global, Confirm, 0, false,
                  "[Input] Ignored startup button press (0ms)\n"},
        GuardCase{"ConfirmWithTheClockGoneBack", AppMode::List, BrowserTab::TopVietnam, Confirm, -500, false,
                  "[Input] Ignored startup button press (0ms)\n"},
        GuardCase{"ConfirmOnUpdateAt500", AppMode::List, BrowserTab::Update, Confirm, 500, false,
                  "[Input] Ignored startup button press (500ms)\n"},
        GuardCase{"ConfirmOnUpdateAt1200", AppMode::List, BrowserTab::Update, Confirm, 1200, true, ""},
        GuardCase{"ListExitAt1499", AppMode::List, BrowserTab::TopVietnam, Exit, 1499, false, ""},
        GuardCase{"ListExitAt1500", AppMode::List, BrowserTab::TopVietnam, Exit, 1500, true,
                  "[Native] Exit requested via MENU / SELECT+START\n"},
        GuardCase{"PlayerExitAt1499", AppMode::NowPlaying, BrowserTab::TopVietnam, Exit, 1499, false, ""},
        GuardCase{"PlayerExitAt1500", AppMode::NowPlaying, BrowserTab::TopVietnam, Exit, 1500, true,
                  "[Native] Exit requested from NowPlaying via MENU\n"},
        GuardCase{"KeyboardExitAtZero", AppMode::SearchKeyboard, BrowserTab::TopVietnam, Exit, 0, true, ""}),
    test::case_name);

TEST(StartupGuardPlayer, ConfirmInThePlayerIsNotGuarded) {
    InputAppHarness h;
    h.app.state.mode = AppMode::NowPlaying;
    // This moves the clock back by the harness's whole lead, so the press happens at 0 ms after
    // the start.
    h.system.advance(-InputAppHarness::kLongAfterStart);  // the instant of the start
    ::testing::internal::CaptureStderr();
    handle_input_action(h.app, Confirm);
    // A Confirm in the player writes no ignore message even at 0 ms, so the start-up guard does
    // not cover it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Ignored"), std::string::npos);
}

}  // namespace
}  // namespace wavelark
