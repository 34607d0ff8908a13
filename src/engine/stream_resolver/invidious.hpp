#pragma once
// Public Invidious instances as the resolver's second source.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.hpp"
#include "platform/json.hpp"

namespace wavelark {

// The bit rate of a format entry: a non-negative integer or a decimal text ("+128"); 0 otherwise.
uint64_t json_bitrate(const Json& format);

// The id of the first search result, when that is a video object.
std::optional<std::string> first_search_video_id(const Json& search_answer);

// The address of the audio format with the highest bit rate (the later one on a tie); none when
// that format has no address.
std::optional<std::string> best_audio_format_url(const Json& video_answer);

// Asks each instance in turn; none when all of them fail.
std::optional<std::string> resolve_via_invidious(const HttpClient& client, const std::vector<std::string>& instances,
                                                 std::string_view query);

}  // namespace wavelark
