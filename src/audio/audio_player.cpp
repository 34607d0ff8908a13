// Interim player: records state only. The audio issue replaces this with the real pipeline.
#include "audio/audio_player.hpp"

namespace wavelark {

AudioPlayer::~AudioPlayer() { release_audio_player(*this); }

void play_stream(AudioPlayer& player, Track track, const std::string& url, uint32_t offset_secs, bool preview) {
    stop_audio(player);
    player.expected_track_id = track.id;
    player.current_track = std::move(track);
    player.stream_url = url;
    player.is_playing = true;
    player.is_paused = false;
    player.is_preview = preview;
    player.advance_pending = false;
    player.start_offset_secs = offset_secs;
    player.position_secs = offset_secs;
    player.paused_secs = 0;
    player.started_at = std::chrono::steady_clock::now();
    player.paused_at.reset();
}

void stop_audio(AudioPlayer& player) {
    player.child.reset();
    player.current_track.reset();
    player.expected_track_id.reset();
    player.started_at.reset();
    player.paused_at.reset();
    player.is_playing = false;
    player.is_paused = false;
    player.is_preview = false;
    player.advance_pending = false;
    player.position_secs = 0;
    player.start_offset_secs = 0;
}

void toggle_pause(AudioPlayer& player) {
    if (!player.is_playing) return;
    player.is_paused = !player.is_paused;
}

EqProfile next_eq_profile(AudioPlayer& player) {
    player.eq_profile = eq_profile_after(player.eq_profile);
    return player.eq_profile;
}

void release_audio_player(AudioPlayer& player) {
    if (!player.keep_audio) stop_audio(player);
}

}  // namespace wavelark
