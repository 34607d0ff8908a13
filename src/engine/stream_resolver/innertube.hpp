#pragma once
// YouTube's InnerTube interface through the curl program: a search for the video, then the
// player data of that video, and the address of one of its audio streams.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stream_chain/stream_source.hpp"
#include "platform/os/cancel_token.hpp"
#include "platform/formats/json.hpp"
#include "platform/os/tool_runner.hpp"
#include "records/job_env.hpp"

namespace wavelark {

struct InnerTubeSettings {
    std::string base = "https://www.youtube.com";
    std::string origin = "https://www.youtube.com";  // the player request's "Origin" header
    std::string visitor_data = "CgtEZ3VQb0JrOWpRMCiAiZq7BjIKCgJWThIEGgAgYQ==";
    std::string curl_program = "curl";  // found through the search path
};

inline constexpr std::string_view kInnerTubePlayerUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 15_7_3) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 "
    "Safari/605.1.15";

// Compact JSON with keys in ascending byte order.
std::string innertube_search_body(std::string_view query);
std::string innertube_player_body(std::string_view video_id, std::string_view visitor_data);

// The full curl command lines (program first).
std::vector<std::string> innertube_search_command(const InnerTubeSettings& settings, std::string_view query);
std::vector<std::string> innertube_player_command(const InnerTubeSettings& settings, std::string_view video_id);

// The first video id of a search answer (11 bytes, no space), searched depth first.
std::optional<std::string> find_video_id(const Json& value);

// The address of the preferred audio format of a player answer.
std::optional<std::string> choose_audio_format(const Json& player_response);

// Blocking: waits on the curl children, started through `tools`. None on any failure, without a
// log line.
std::optional<std::string> innertube_lookup(const InnerTubeSettings& settings, std::string_view query,
                                            const CancelToken* cancel, ToolRunner& tools);

// The first full-length source: the lookup for the search query, with the job's cancel token and
// outside programs. Writes the lines of its start and of its success.
std::shared_ptr<const StreamSource> make_innertube_source(InnerTubeSettings settings, JobEnv env);

}  // namespace wavelark
