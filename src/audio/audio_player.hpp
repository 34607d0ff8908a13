#pragma once
// The record through which the application makes sound: the one external process that plays the
// current stream, and the track, position, pause and equaliser state the screens show. Owned and
// operated only by the main task.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/eq_profile.hpp"
#include "platform/process.hpp"
#include "platform/settings.hpp"
#include "records/track.hpp"

namespace wavelark {

struct AudioPlayer {
    using Instant = std::chrono::steady_clock::time_point;

    explicit AudioPlayer(std::shared_ptr<const Settings> settings_, uint32_t volume = 40)
        : settings(std::move(settings_)), volume_percent(volume) {}
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;
    ~AudioPlayer();  // release_audio_player

    std::shared_ptr<const Settings> settings;
    std::optional<Track> current_track;
    std::string stream_url;
    std::optional<std::string> expected_track_id;
    std::optional<Instant> started_at;
    std::optional<Instant> paused_at;
    std::optional<ChildProcess> child;
    uint32_t volume_percent = 40;
    uint32_t position_secs = 0;
    uint32_t paused_secs = 0;
    uint32_t start_offset_secs = 0;
    bool is_playing = false;
    bool is_paused = false;
    bool is_preview = false;
    bool advance_pending = false;
    bool keep_audio = false;
    EqProfile eq_profile = EqProfile::BassBoost;
};

// Stops what plays and starts the stream for the track, `offset_secs` into it.
void play_stream(AudioPlayer& player, Track track, const std::string& url, uint32_t offset_secs, bool preview);
// Ends the child, if any, and every leftover player process, and clears the track state.
// On the device the leftovers are found by name ("killall", "ps"), so there this reaches every
// curl, ffmpeg, aplay, mplayer and mpv of the system, and pause and resume reach those names too;
// destroying a player does the same. Tests put fake tools first on PATH
// (tests/support/audio_fake_tools.hpp). On a desktop only the player's own group is signalled.
void stop_audio(AudioPlayer& player);
void toggle_pause(AudioPlayer& player);
EqProfile next_eq_profile(AudioPlayer& player);
// Runs once when the player is destroyed: stops the audio unless keep_audio, lets keymon run again.
void release_audio_player(AudioPlayer& player);

}  // namespace wavelark
