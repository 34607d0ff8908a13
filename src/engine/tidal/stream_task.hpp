#pragma once
#include <memory>

#include "engine/stream_resolver/stream_resolver.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "main/app_message.hpp"
#include "main/track.hpp"

namespace wavelark {

// Background job: resolves a playable stream for the track and answers StreamReady or PlaybackError.
void stream_url_task(Track track, std::shared_ptr<TidalClient> tidal, std::shared_ptr<StreamResolver> resolver,
                     AppSender app_tx);

}  // namespace wavelark
