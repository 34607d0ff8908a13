/*
 * Builds the request every source is asked with and walks a source list in order, stopping at the
 * first address. The request holds only a reference to the track, so the track must outlive it.
 */
#include "engine/stream_chain/stream_source.hpp"

namespace wavelark {

StreamRequest make_stream_request(const Track& track) {
    return StreamRequest{track, make_resolver_query(track.title, track.artist)};
}

std::optional<std::string> find_stream(const StreamSources& sources, const StreamRequest& request) {
    for (const auto& source : sources) {
        if (auto url = source->find_stream(request)) return url;
    }
    return std::nullopt;
}

}  // namespace wavelark
