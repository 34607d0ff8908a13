#pragma once
// One place a playable address for a started track can come from. The stream job asks its list of
// sources in order, and the first address wins; start-up builds that list.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/stream_chain/query_cleaning.hpp"
#include "records/track.hpp"

namespace wavelark {

// What every source is asked with: the track, and the text the searching sources look for.
struct StreamRequest {
    const Track& track;
    ResolverQuery search;
};

StreamRequest make_stream_request(const Track& track);

class StreamSource {
public:
    virtual ~StreamSource() = default;
    // None when this source has no stream for the track; the source writes its own log lines.
    // Several stream jobs may ask one source at the same time.
    virtual std::optional<std::string> find_stream(const StreamRequest& request) const = 0;
};

using StreamSources = std::vector<std::shared_ptr<const StreamSource>>;

// The first address a source gives, asking each in turn; none when every one came up empty.
std::optional<std::string> find_stream(const StreamSources& sources, const StreamRequest& request);

}  // namespace wavelark
