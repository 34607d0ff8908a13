/*
 * Starts a track by clearing the lyrics view state, spawning a lyrics job, handing a clone of the
 * track to the player and spawning a stream job; both jobs answer through the app channel.
 */
#include "main/track_start.hpp"

#include "engine/lyrics/lyrics_task.hpp"
#include "engine/stream_chain/stream_chain.hpp"

namespace wavelark {

void start_track_playback(Track track, AppContext& app) {
    AppState& state = app.state;
    AudioPlayer& player = app.player;

    state.lyrics_lines = nullptr;
    state.lyrics_scroll = 0.0f;
    state.lyrics_loading = true;

    app.spawn([title = track.title, artist = track.artist, id = track.id, duration = track.duration_secs,
               sink = app_sink<LyricsLoaded>(app.app_tx), env = app.env]() mutable {
        lyrics_task(std::move(title), std::move(artist), std::move(id), duration, std::move(sink), std::move(env));
    });

    player.load_track(clone_track(track));
    state.status = "Đang tải: " + track.title + " - " + track.artist + "...";

    // The track is moved into this job, so the lyrics capture and the player's clone above must
    // come first.
    app.spawn([track = std::move(track), sources = app.stream_sources,
               sink = app_sink<StreamTaskResult>(app.app_tx)]() mutable {
        stream_url_task(std::move(track), std::move(sources), std::move(sink));
    });
}

}  // namespace wavelark
