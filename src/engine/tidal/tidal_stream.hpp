#pragma once
// Tidal's playback information as the first stream source: the stream address of a track of the
// service's catalog, taken from the base64 manifest of the answer.
#include <memory>
#include <string>
#include <string_view>

#include "engine/stream_chain/stream_source.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

// Whether an id is asked of Tidal: every character an ASCII digit (the empty id counts as one).
// The id alone decides, as no track records where it came from: Tidal's search gives decimal ids,
// and chart ids made of digits (the feed's ids, the built-in chart's) are asked here as well.
bool is_tidal_track_id(std::string_view id);

std::string tidal_playback_info_url(std::string_view api_base, std::string_view id, std::string_view quality);

// The first stream address of the track's playback manifest.
Result<std::string> fetch_tidal_stream_url(const TidalClient& tidal, const std::string& id);

// The first stream address in a playback information answer's base64 manifest.
Result<std::string> stream_url_from_playback_info(std::string_view body);

// Asks Tidal for tracks whose id passes is_tidal_track_id; a failure gives none without a word,
// as the next source follows.
std::shared_ptr<const StreamSource> make_tidal_stream_source(std::shared_ptr<const TidalClient> tidal);

}  // namespace wavelark
