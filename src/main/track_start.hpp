#pragma once
#include "main/app_context.hpp"

namespace wavelark {

// The single way a track is started: resets the lyrics state, starts the lyrics job, stops what
// plays, records the new track, shows the loading status and starts the stream job.
void start_track_playback(Track track, AppContext& app);

}  // namespace wavelark
