#pragma once
// Public Invidious instances as the resolver's second source.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stream_chain/stream_source.hpp"
#include "platform/net/http.hpp"
#include "platform/formats/json.hpp"
#include "platform/os/settings.hpp"
#include "records/job_env.hpp"

namespace wavelark {

struct InvidiousSettings {
    std::vector<std::string> instances = {"https://inv.nadeko.net", "https://invidious.nerdvpn.de",
                                          "https://yewtu.be"};
    // Invidious answers: a search list or one video's formats.
    HttpServiceSettings http{Settings::kMobileBrowserAgent, std::chrono::seconds(8), 8u << 20, true};
};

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

// The second full-length source: the instances in turn, through an HTTP client of its own that
// ends its transfers on the job's cancel token. Writes the line of its success.
std::shared_ptr<const StreamSource> make_invidious_source(const InvidiousSettings& settings, const JobEnv& env);

}  // namespace wavelark
