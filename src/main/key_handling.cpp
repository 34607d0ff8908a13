/*
 * Turns each input action into changes of the screen state and the player, with a handler chosen
 * by the current mode: the list, the now-playing screen or the search keyboard. Searches, update
 * checks and installs run as background jobs. Their results come back as app messages that the
 * frame loop handles. Confirm presses in the list within 1.2 s of the loop's start, and exits from
 * the list or now-playing screen within 1.5 s, are ignored. Background play clears running but
 * keeps the audio; the list and now-playing exits stop the player first.
 */
#include "main/key_handling.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "audio/audio_player.hpp"
#include "audio/eq_profile.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "main/frame_loop.hpp"
#include "main/track_start.hpp"
#include "platform/os/files.hpp"
#include "platform/os/log.hpp"
#include "platform/formats/text.hpp"
#include "ui/keyboard_rows.hpp"
#include "updater/updater.hpp"

namespace wavelark {
namespace {

using Instant = MonotonicClock::Instant;
using enum InputAction;

// Presses this early are most likely the one that launched the program.
constexpr auto kConfirmGuard = std::chrono::milliseconds(1200);
constexpr auto kExitGuard = std::chrono::milliseconds(1500);

// row must be below KEYBOARD_ROWS.size().
size_t keyboard_row_length(size_t row) { return KEYBOARD_ROWS[row].size(); }

std::chrono::milliseconds elapsed_since_start(const AppContext& app, Instant now) {
    if (now < app.loop_started) return std::chrono::milliseconds(0);  // a clock that went backwards
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - app.loop_started);
}

void set_selected(AppContext& app, size_t selected) {
    app.state.selected = selected;
    // The max keeps a per_page of zero from dividing by zero. Example: with per_page 8 and
    // selected 17, the page is 2.
    app.state.page = selected / std::max<size_t>(app.per_page, 1);
}

void start_selected_entry(AppContext& app) {
    AppState& state = app.state;
    // An out-of-range selection, such as one in an empty list, starts nothing.
    if (state.selected < state.list.size()) start_track_playback(clone_track(state.list[state.selected]), app);
}

void change_volume(AppContext& app, InputAction action) { app.player.volume_key(action == VolumeUp); }

void switch_equaliser(AppContext& app, std::string_view prefix) {
    const EqProfile profile = app.player.next_eq_profile();
    app.state.status = std::string(prefix) + std::string(eq_display_name(profile));
}

void spawn_update_check(AppContext& app) {
    // The sink and env are captured by value, so the job keeps them after the frame returns. The
    // result arrives as UpdateChecked.
    app.spawn([sink = app_sink<UpdateChecked>(app.app_tx), env = app.env]() mutable {
        update_check_job(std::move(sink), std::move(env));
    });
}

void change_tab(AppContext& app, BrowserTab tab) {
    AppState& state = app.state;
    state.tab = tab;
    switch (tab) {
        case BrowserTab::TopVietnam:
        case BrowserTab::Global:
            reload_chart_list(app, tab);
            break;
        case BrowserTab::SearchResults:
            state.list.clear();
            state.status = "Bấm [X] để mở bàn phím tìm kiếm";
            break;
        case BrowserTab::Update:
            state.list.clear();
            // A check starts only when there is no info yet and none is running. After an
            // Unreachable result the info is cleared, so entering the tab again checks again.
            if (!state.update_info && !state.update_checking) {
                state.update_checking = true;
                spawn_update_check(app);
            }
            break;
    }
    // The reset covers every tab, including those that only clear the list.
    state.selected = 0;
    state.page = 0;
}

BrowserTab next_tab(BrowserTab tab) {
    // Tabs wrap around. prev_tab adds count − 1 instead of subtracting 1, so the unsigned value
    // never goes below zero. Example: with four tabs, the tab before 0 is (0 + 3) % 4 = 3.
    return static_cast<BrowserTab>((static_cast<uint8_t>(tab) + 1) % kBrowserTabCount);
}
BrowserTab prev_tab(BrowserTab tab) {
    return static_cast<BrowserTab>((static_cast<uint8_t>(tab) + kBrowserTabCount - 1) % kBrowserTabCount);
}

// Clearing running ends the loop after the current frame. Stopping first makes run_frame_loop take
// the normal return.
void exit_with_stop(AppContext& app, std::string_view log) {
    log_line(log);
    app.player.stop();
    app.running = false;
}

// After a successful install, confirm exits. While an install runs, further confirms do nothing.
// Otherwise the install job gets the checked download address, or none if no check succeeded, as
// resolved by default_update_url with the settings.
void confirm_on_update_tab(AppContext& app) {
    AppState& state = app.state;
    if (state.update_progress == UpdateProgress::Installed) {
        exit_with_stop(app, "[Native] User confirmed restart after successful update");
        return;
    }
    if (state.update_installing) return;
    state.update_installing = true;
    state.update_progress = UpdateProgress::Downloading;
    const auto stored_url =
        state.update_info ? std::optional<std::string>(state.update_info->download_url) : std::nullopt;
    std::string url = default_update_url(stored_url, *app.env.settings);
    app.spawn([url = std::move(url), sink = app_sink<UpdateInstalled>(app.app_tx), env = app.env]() mutable {
        install_update_job(std::move(url), std::move(sink), std::move(env));
    });
}

// The list is a grid cols wide. Up and Down move by a whole row and stop at the edges rather than
// wrapping. Example: with cols 3, length 10 and selected 8, Down is refused because 8 + 3 = 11 is
// not below 10, and Up goes to 5.
void handle_list(AppContext& app, InputAction action, Instant now) {
    AppState& state = app.state;
    const bool update_tab = state.tab == BrowserTab::Update;
    const size_t length = state.list.size();
    switch (action) {
        case Up:
            if (state.selected >= app.cols) set_selected(app, state.selected - app.cols);
            break;
        case Down:
            if (state.selected + app.cols < length) set_selected(app, state.selected + app.cols);
            break;
        case Left:
            if (state.selected > 0) set_selected(app, state.selected - 1);
            break;
        case Right:
            if (state.selected + 1 < length) set_selected(app, state.selected + 1);
            break;
        case Confirm: {
            const auto elapsed = elapsed_since_start(app, now);
            // The guard is measured from loop_started, which is taken when the context is made.
            if (elapsed < kConfirmGuard) {
                log_line("[Input] Ignored startup button press (" + std::to_string(elapsed.count()) + "ms)");
                return;
            }
            if (update_tab) {
                confirm_on_update_tab(app);
            } else if (state.selected < length) {
                state.mode = AppMode::NowPlaying;
                start_selected_entry(app);
            }
            break;
        }
        case Cancel:
            // On the Update tab, Cancel returns to the Vietnam chart. Elsewhere it opens the
            // now-playing screen, and only when a track is loaded.
            if (update_tab) {
                change_tab(app, BrowserTab::TopVietnam);
            } else if (app.player.view().current_track) {
                state.mode = AppMode::NowPlaying;
            }
            break;
        case Search:
            if (update_tab) {
                // Each press asks again, even while an earlier check is still out.
                state.update_checking = true;
                state.update_progress = UpdateProgress::Connecting;
                spawn_update_check(app);
            } else {
                state.keyboard_row = 1;
                state.keyboard_col = 0;
                state.mode = AppMode::SearchKeyboard;
            }
            break;
        case ToggleDrawer:
            if (!update_tab) state.mode = AppMode::NowPlaying;
            break;
        case PrevTab: change_tab(app, prev_tab(state.tab)); break;
        case NextTab: change_tab(app, next_tab(state.tab)); break;
        case TogglePlayPause: app.player.toggle_pause(); break;
        case VolumeDown:
        case VolumeUp: change_volume(app, action); break;
        // ToggleAudioOutput does the same as ToggleEq here: it switches the equaliser.
        case ToggleAudioOutput:
        case ToggleEq: switch_equaliser(app, "Âm sắc: "); break;
        case Exit:
            if (elapsed_since_start(app, now) < kExitGuard) return;
            exit_with_stop(app, "[Native] Exit requested via MENU / SELECT+START");
            break;
    }
}

void choose_background_play(AppContext& app) {
    log_line("[Native] User chose Background Play via Button X");
    // Replaced by rename, so a link planted at the marker's path is never followed; a failed write
    // does not hold the user back.
    (void)write_file_atomic(app.env.settings->background_marker, "1");
    // running is cleared without stop, so run_frame_loop sees keep_audio and ends the process with
    // the pipeline still playing.
    app.player.keep_audio();
    app.running = false;
}

void handle_now_playing(AppContext& app, InputAction action, Instant now) {
    AppState& state = app.state;
    switch (action) {
        // On this screen Up and Down also switch the equaliser, with a different status prefix
        // from the list's.
        case Up:
        case Down:
        case ToggleAudioOutput:
        case ToggleEq: switch_equaliser(app, "Âm sắc EQ: "); break;
        case Left:
        case PrevTab:
            // Stepping to a neighbouring entry starts it at once. At either end of the list
            // nothing happens.
            if (state.selected > 0) {
                set_selected(app, state.selected - 1);
                start_selected_entry(app);
            }
            break;
        case Right:
        case NextTab:
            if (state.selected + 1 < state.list.size()) {
                set_selected(app, state.selected + 1);
                start_selected_entry(app);
            }
            break;
        case Confirm:
        case TogglePlayPause: app.player.toggle_pause(); break;
        case Cancel: state.mode = AppMode::List; break;
        case Search: choose_background_play(app); break;
        case ToggleDrawer: state.lyrics_view = !state.lyrics_view; break;
        case VolumeDown:
        case VolumeUp: change_volume(app, action); break;
        case Exit:
            if (elapsed_since_start(app, now) < kExitGuard) return;
            exit_with_stop(app, "[Native] Exit requested from NowPlaying via MENU");
            break;
    }
}

// Removes the last character (a whole UTF-8 sequence) of the text.
void pop_character(std::string& text) {
    if (text.empty()) return;
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
}

void press_keyboard_key(AppContext& app) {
    AppState& state = app.state;
    // Returns when the row or column is out of range, so KEYBOARD_ROWS is never indexed past its
    // end.
    if (state.keyboard_row >= KEYBOARD_ROWS.size() || state.keyboard_col >= keyboard_row_length(state.keyboard_row))
        return;
    const std::string_view key = KEYBOARD_ROWS[state.keyboard_row][state.keyboard_col];
    if (key == "SPACE") {
        state.query.push_back(' ');
    } else if (key == "DEL") {
        pop_character(state.query);
    } else if (key == "SEARCH") {
        std::string query(trim_unicode(state.query));
        // A query that is empty or only whitespace starts nothing and leaves the status as it was.
        if (query.empty()) return;
        state.status = "Đang tìm kiếm '" + query + "'...";
        // The job gets its own copies of the trimmed query, the Tidal pointer and the sink. Its
        // results arrive as SearchResults, which switch to the results tab.
        app.spawn([query = std::move(query), tidal = app.tidal, sink = app_sink<SearchResults>(app.app_tx)]() mutable {
            search_tidal(std::move(query), std::move(tidal), std::move(sink));
        });
    } else {
        // Any other key's label is appended to the query as text.
        state.query.append(key);
    }
}

void handle_keyboard(AppContext& app, InputAction action) {
    AppState& state = app.state;
    switch (action) {
        case Up:
            if (state.keyboard_row > 0) {
                state.keyboard_row -= 1;
                // Moving to a shorter row clamps the column to that row's last key. Example: with
                // a row length of 7 and a column of 9, the column becomes 6.
                state.keyboard_col = std::min(state.keyboard_col, keyboard_row_length(state.keyboard_row) - 1);
            }
            break;
        case Down:
            if (state.keyboard_row < KEYBOARD_ROWS.size() - 1) {
                state.keyboard_row += 1;
                state.keyboard_col = std::min(state.keyboard_col, keyboard_row_length(state.keyboard_row) - 1);
            }
            break;
        case Left:
            if (state.keyboard_col > 0) state.keyboard_col -= 1;
            break;
        case Right:
            if (state.keyboard_col + 1 < keyboard_row_length(state.keyboard_row)) state.keyboard_col += 1;
            break;
        case Confirm: press_keyboard_key(app); break;
        case Cancel:
            // Cancel deletes one character at a time and leaves the keyboard only once the query
            // is empty.
            if (state.query.empty()) {
                state.mode = AppMode::List;
            } else {
                pop_character(state.query);
            }
            break;
        case Search: state.mode = AppMode::List; break;
        case Exit: app.running = false; break;  // the clean exit stops the player
        // Actions not listed do nothing on the keyboard.
        default: break;
    }
}

}  // namespace

void handle_input_action(AppContext& app, InputAction action) {
    // The time is read once for each action, so the start-up guards compare the moment the action
    // is handled, not the moment of the press.
    const Instant now = app.env.clock->now();
    switch (app.state.mode) {
        case AppMode::List: handle_list(app, action, now); break;
        case AppMode::NowPlaying: handle_now_playing(app, action, now); break;
        case AppMode::SearchKeyboard: handle_keyboard(app, action); break;
    }
}

}  // namespace wavelark
