#pragma once
// The player's state as the rest of the program reads it: the screens draw from it and the frame
// loop asks it; only the player writes it (audio/audio_player.hpp).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "audio/eq_profile.hpp"
#include "records/track.hpp"

namespace wavelark {

struct PlayerView {
    using Instant = std::chrono::steady_clock::time_point;

    std::optional<Track> current_track;            // the track loaded for playback
    std::string stream_url;                        // the last started stream; kept by a stop
    std::optional<std::string> expected_track_id;  // the track whose stream is awaited or playing
    std::optional<Instant> started_at;
    std::optional<Instant> paused_at;
    uint32_t volume_percent = 40;  // 0 to 100 in steps of 5
    uint32_t position_secs = 0;
    uint32_t paused_secs = 0;  // whole seconds paused since the stream started
    uint32_t start_offset_secs = 0;
    bool is_playing = false;
    bool is_paused = false;
    bool is_preview = false;
    bool advance_pending = false;  // the track ended normally: the next list entry is due
    bool keep_audio = false;       // background play: the pipeline outlives the program
    EqProfile eq_profile = EqProfile::BassBoost;
};

}  // namespace wavelark
