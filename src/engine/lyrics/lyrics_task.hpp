#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/sink.hpp"
#include "records/job_env.hpp"
#include "records/lyric_line.hpp"

namespace wavelark {

// The lyrics of one track, or none.
struct LyricsLoaded {
    std::string track_id;
    LyricsList lines;  // null: none
};

// Background job: ends by sending exactly one LyricsLoaded for the track id.
void lyrics_task(std::string title, std::string artist, std::string id, std::optional<uint32_t> duration_secs,
                 Sink<LyricsLoaded> sink, JobEnv env);

}  // namespace wavelark
