#pragma once
// The stream job of a started track: asks the stream sources in their order and answers with
// exactly one StreamReady or PlaybackError.
#include <memory>
#include <string>
#include <variant>

#include "engine/stream_chain/stream_source.hpp"
#include "platform/os/sink.hpp"
#include "records/track.hpp"

namespace wavelark {

inline constexpr const char* kNoStreamText = "Không tìm thấy luồng âm thanh";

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

void stream_url_task(Track track, std::shared_ptr<const StreamSources> sources, Sink<StreamTaskResult> sink);

}  // namespace wavelark
