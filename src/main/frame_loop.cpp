/*
 * Runs the main task's frames. Each frame drains the background jobs' results into the screen
 * state, polls the player, and moves to the next entry when a track ends. It then drains input
 * (except in a screenshot run), asks for the visible covers, and draws and presents through
 * show_frame. Results arrive as AppMessage variants and are dispatched by their type. Stream and
 * lyrics results are dropped when their track id no longer matches the player's. The loop ends
 * when a key handler clears running or when the screenshot is saved.
 */
#include "main/frame_loop.hpp"

#include <type_traits>

#include "engine/trending/builtin_charts.hpp"
#include "framebuffer/screenshot.hpp"
#include "main/frame_show.hpp"
#include "main/key_handling.hpp"
#include "main/track_start.hpp"
#include "main/window_input.hpp"
#include "platform/os/log.hpp"
#include "platform/os/process_end.hpp"
#include "ui/screens.hpp"

namespace wavelark {
namespace {

// With the 16 ms frame period this is 180 × 16 ms = 2880 ms, about 2.9 seconds of frames. The test
// uses >=, so the first frame at or past it takes the screenshot.
constexpr uint32_t kScreenshotFrame = 180;

// The browser tab that lists a region's chart.
BrowserTab chart_tab(ChartRegion region) {
    // Every region other than Vietnam maps to the Global tab. A chart result is applied only while
    // the tab it maps to is the one shown.
    return region == ChartRegion::Vietnam ? BrowserTab::TopVietnam : BrowserTab::Global;
}

// Starts a resolved stream only when its track id equals the id the player expects. A result for
// any other track, or one that arrives when no id is expected, is logged and dropped, so it cannot
// replace the newer choice.
void on_stream_ready(AppContext& app, StreamReady& message) {
    AudioPlayer& player = app.player;
    const std::optional<std::string>& expected_id = player.view().expected_track_id;
    if (!expected_id || *expected_id != message.track.id) {
        const std::string expected = expected_id ? "Some(\"" + *expected_id + "\")" : std::string("None");
        log_line("[Playback] Discarding stale resolved stream for '" + message.track.id + "' (expected: " + expected +
                 ")");
        return;
    }
    // The stream counts as a preview only when its address is exactly the track's preview address.
    // The flag picks the status text and is passed on to play.
    const bool preview = message.track.preview_url && *message.track.preview_url == message.url;
    log_line("[Playback] Starting clean audio stream for '" + message.track.title +
             "' (preview: " + (preview ? "true" : "false") + ")");
    app.state.status = preview ? "Đang phát (nghe thử): " + message.track.title
                               : "Đang phát: " + message.track.title + " - " + message.track.artist;
    // The track is moved into the player only after the status line has read its title and artist.
    player.play(std::move(message.track), message.url, 0, preview);
}

// No info means the check got no answer. The old info is cleared as well, so a later confirm
// passes no stored address to default_update_url. Because update_checking is also cleared,
// entering the Update tab again starts a new check.
void on_update_checked(AppContext& app, UpdateChecked& message) {
    AppState& state = app.state;
    state.update_checking = false;
    if (!message.info) {
        state.update_progress = UpdateProgress::Unreachable;
        state.update_info.reset();
        return;
    }
    state.update_progress = message.info->has_update ? UpdateProgress::UpdateFound : UpdateProgress::UpToDate;
    state.update_info = std::move(message.info);
}

}  // namespace

// Picks the branch for the held type at compile time, and each branch moves what it needs out of
// the message. A chart replaces the list only while its tab is shown, so a late chart never
// overwrites search results. Search results always switch to the results tab in list mode.
void handle_app_message(AppContext& app, AppMessage message) {
    AppState& state = app.state;
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, ChartLoaded>) {
                if (state.tab == chart_tab(m.region)) {
                    state.list = std::move(m.tracks);
                    state.selected = 0;
                    state.page = 0;
                }
            } else if constexpr (std::is_same_v<T, SearchResults>) {
                state.status = "Tìm thấy " + std::to_string(m.tracks.size()) + " bài hát";
                state.list = std::move(m.tracks);
                state.selected = 0;
                state.page = 0;
                state.mode = AppMode::List;
                state.tab = BrowserTab::SearchResults;
            } else if constexpr (std::is_same_v<T, CoverLoaded>) {
                // The cover map's write lock is held only for this statement; show_frame takes the
                // read lock while drawing.
                store_cover(*app.covers->write(), std::move(m.url), std::move(m.image));
            } else if constexpr (std::is_same_v<T, StreamReady>) {
                on_stream_ready(app, m);
            } else if constexpr (std::is_same_v<T, PlaybackError>) {
                state.status = "Lỗi phát nhạc: " + m.text;
            } else if constexpr (std::is_same_v<T, UpdateChecked>) {
                on_update_checked(app, m);
            } else if constexpr (std::is_same_v<T, UpdateInstalled>) {
                state.update_installing = false;
                state.update_progress = m.success ? UpdateProgress::Installed : UpdateProgress::InstallFailed;
                state.update_install_text = std::move(m.text);
            } else if constexpr (std::is_same_v<T, LyricsLoaded>) {
                // Lyrics are kept only for the track now playing. Lyrics for a track already left
                // are dropped, and the loading flag is left as it was.
                const auto& current = app.player.view().current_track;
                if (current && current->id == m.track_id) {
                    state.lyrics_lines = std::move(m.lines);
                    state.lyrics_loading = false;
                    state.lyrics_scroll = 0.0f;
                }
            }
        },
        message);
}

void poll_pipeline(AudioPlayer& player) { player.poll(); }

// Returns at once unless the player reports a finished track. At the last entry nothing more
// starts. Example: with per_page 12 and selected 11, the next entry is 12, on page 12 / 12 = 1.
void auto_advance(AppContext& app) {
    if (!app.player.take_advance()) return;
    AppState& state = app.state;
    if (state.selected + 1 >= state.list.size()) return;
    state.selected += 1;
    state.page = state.selected / static_cast<size_t>(app.layout.browser.per_page);
    start_track_playback(clone_track(state.list[state.selected]), app);
}

// The store's read lock is held only inside the inner block, while the list is copied out. Any tab
// other than Global reads the Vietnam chart.
void reload_chart_list(AppContext& app, BrowserTab tab) {
    AppState& state = app.state;
    {
        auto store = app.trending_store->read();
        if (tab == BrowserTab::Global) {
            state.list = chart_list_for_global(*store);
            state.status = "Global Top 50 • " + std::to_string(state.list.size()) + " bài hát";
        } else {
            state.list = chart_list_for_vietnam(*store);
            state.status = "Top 50 Việt Nam • " + std::to_string(state.list.size()) + " bài hát";
        }
    }
    state.selected = 0;
    state.page = 0;
}

// Messages are handled before the poll and the input, so a stream resolved since the last frame
// starts now and keys act on the updated state. In a screenshot run the queued input is not read,
// so the picture depends only on the options and the results.
bool run_frame(AppContext& app, ShownFrame& shown) {
    AppState& state = app.state;
    Framebuffer& fb = app.framebuffer;
    state.frame_count += 1;

    while (auto message = app.app_rx.try_recv()) handle_app_message(app, std::move(*message));

    poll_pipeline(app.player);
    auto_advance(app);

    if (!app.screenshot_path) {
        while (auto action = app.input_rx.try_recv()) handle_input_action(app, *action);
    }

    // Covers are requested after input has moved the selection, so the covers asked for are those
    // of the page about to be drawn.
    const CoverShared cover_shared{app.covers, app.pending_covers, app.cover_client, app.env.clock};
    const auto spawn = [&app](std::function<void()> job) { app.spawn(std::move(job)); };
    request_visible_covers(state.list, state.page, app.per_page, cover_shared, app_sink<CoverLoaded>(app.app_tx),
                           app.env, spawn);

    const bool screenshot_due = app.screenshot_path && state.frame_count >= kScreenshotFrame;
    // The karaoke clock reads the player against the instant of drawing, after this frame's keys
    // and messages have moved the player.
    show_frame(app, shown, app.env.clock->now(), screenshot_due);
    // Window events are read after presenting and go into the input channel, so they are handled
    // in the next frame.
    handle_window_input(fb, app.input_tx);

    // The screenshot frame was drawn with must_draw set, so the back buffer holds the whole
    // current picture when it is saved. A failed save is only logged, and the loop still ends.
    if (screenshot_due) {
        if (auto saved = save_screenshot(fb, *app.screenshot_path)) {
            log_line("[Native] Screenshot saved successfully: " + *app.screenshot_path);
        } else {
            log_line("[Native] Failed to save screenshot: " + saved.error().message);
        }
        return false;
    }
    return true;
}

// When the player keeps audio, end_process(10) ends the process from here, before the AppContext
// is destroyed. Returning 0 instead lets the context be released in reverse declaration order.
int run_frame_loop(AppContext& app) {
    ShownFrame shown;
    while (app.running) {
        app.frame_interval.tick();
        if (!run_frame(app, shown)) break;
    }

    if (app.player.view().keep_audio) {
        log_line("[Native] Wavelark exiting to MainUI with audio streaming in background.");
        end_process(10);  // nothing is released: the pipeline keeps playing and the last frame stays
    }
    log_line("[Native] Wavelark closed cleanly. Restoring screen & returning to MainUI.");
    return 0;
}

}  // namespace wavelark
