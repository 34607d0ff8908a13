#pragma once
// The record carried base64-encoded in Tidal's playback information.
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/result.hpp"

namespace wavelark {

struct PlaybackManifest {
    std::vector<std::string> urls;  // in the service's order; only the first is used
};

// Reads the decoded manifest bytes: one JSON object (or a one-element array holding the list)
// with optional white space around it. "urls" must be a list of texts and may appear once;
// other members are ignored. A missing "urls" gives an empty list.
Result<PlaybackManifest> read_playback_manifest(std::string_view bytes);

}  // namespace wavelark
