// Interim lyrics task: answers "no lyrics". The lyrics issue completes it.
#include "engine/lyrics/lyrics_task.hpp"

namespace wavelark {

void lyrics_task(std::string, std::string, std::string id, std::optional<uint32_t>, AppSender app_tx, JobEnv) {
    app_tx.send(LyricsLoaded{std::move(id), nullptr});
}

}  // namespace wavelark
