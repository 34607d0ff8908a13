#pragma once
// Turning a Tidal track search answer into tracks.
#include <string>
#include <string_view>
#include <vector>

#include "platform/formats/json.hpp"
#include "platform/os/result.hpp"
#include "records/track.hpp"

namespace wavelark {

// The image store URL of a cover id: "ab-cd" becomes {base}/images/ab/cd/640x640.jpg.
std::string tidal_cover_url(std::string_view image_base, std::string_view cover_id);

// One element of "items"; anything missing or of another type takes its default.
Track track_from_search_item(const Json& item, std::string_view image_base);

// The whole answer body: every element of "items" in the service's order.
Result<std::vector<Track>> parse_search_response(std::string_view body, std::string_view image_base);

std::string tidal_search_url(std::string_view api_base, std::string_view query, std::string_view country_code);

}  // namespace wavelark
