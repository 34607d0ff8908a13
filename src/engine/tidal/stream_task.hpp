#pragma once
// The stream job of a started track: Tidal's playback information, then the stream resolver, then
// the track's preview; answers with exactly one StreamReady or PlaybackError.
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/stream_resolver/stream_resolver.hpp"
#include "engine/tidal/tidal_client.hpp"
#include "platform/result.hpp"
#include "platform/sink.hpp"
#include "records/track.hpp"

namespace wavelark {

inline constexpr const char* kNoStreamText = "Không tìm thấy luồng âm thanh";

// A Tidal id is all ASCII digits (the empty id counts as one).
bool is_tidal_track_id(std::string_view id);

std::string tidal_playback_info_url(std::string_view api_base, std::string_view id, std::string_view quality);

// The first stream address of the track's playback manifest.
Result<std::string> fetch_tidal_stream_url(const TidalClient& tidal, const std::string& id);

// The first stream address in a playback information answer's base64 manifest.
Result<std::string> stream_url_from_playback_info(std::string_view body);

// The stream found for the track the job was started for.
struct StreamReady {
    Track track;
    std::string url;
};
// No source had a stream.
struct PlaybackError {
    std::string text;
};
using StreamTaskResult = std::variant<StreamReady, PlaybackError>;

void stream_url_task(Track track, std::shared_ptr<TidalClient> tidal, std::shared_ptr<StreamResolver> resolver,
                     Sink<StreamTaskResult> sink);

}  // namespace wavelark
