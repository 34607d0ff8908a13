#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "main/app_message.hpp"
#include "main/job_env.hpp"

namespace wavelark {

// Background job: ends by sending exactly one LyricsLoaded for the track id.
void lyrics_task(std::string title, std::string artist, std::string id, std::optional<uint32_t> duration_secs,
                 AppSender app_tx, JobEnv env);

}  // namespace wavelark
