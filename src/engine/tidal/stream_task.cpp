// Interim stream task: plays the preview when the track has one. The music-sources issue completes it.
#include "engine/tidal/stream_task.hpp"

namespace wavelark {

void stream_url_task(Track track, std::shared_ptr<TidalClient>, std::shared_ptr<StreamResolver>, AppSender app_tx) {
    if (track.preview_url) {
        std::string url = *track.preview_url;
        app_tx.send(StreamReady{std::move(track), std::move(url)});
    } else {
        app_tx.send(PlaybackError{"no stream"});
    }
}

}  // namespace wavelark
