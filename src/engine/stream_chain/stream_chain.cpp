/*
 * Runs one stream lookup for a track: it builds the request, asks the sources in order and sends
 * exactly one result, either the address or kNoStreamText.
 */
#include "engine/stream_chain/stream_chain.hpp"

namespace wavelark {

void stream_url_task(Track track, std::shared_ptr<const StreamSources> sources, Sink<StreamTaskResult> sink) {
    std::optional<std::string> url = find_stream(*sources, make_stream_request(track));
    if (url) {
        std::string address = std::move(*url);
        sink.send(StreamReady{std::move(track), std::move(address)});
    } else {
        sink.send(PlaybackError{kNoStreamText});
    }
}

}  // namespace wavelark
