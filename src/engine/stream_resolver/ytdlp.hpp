#pragma once
// The external yt-dlp program as the resolver's last source.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancel_token.hpp"
#include "platform/tool_runner.hpp"

namespace wavelark {

// YT_DLP_PATH when it names an existing file, else the first existing candidate, else "yt-dlp"
// when the search path has a working one (asked through `tools`). Evaluated anew on every call.
std::optional<std::string> find_ytdlp(const std::vector<std::string>& candidates, const CancelToken* cancel = nullptr,
                                      ToolRunner& tools = *process_tool_runner());

// The arguments after the program: a one-result search and the audio format choice.
std::vector<std::string> ytdlp_arguments(std::string_view query);

// The first output line that begins with "http", trimmed (invalid UTF-8 becomes U+FFFD first).
std::optional<std::string> first_http_line(std::string_view output);

// Invalid UTF-8 sequences replaced by U+FFFD, one per maximal invalid part.
std::string utf8_lossy(std::string_view bytes);

// Runs the program found by find_ytdlp through `tools`; none on any failure.
std::optional<std::string> resolve_via_ytdlp(std::string_view query, const std::vector<std::string>& candidates,
                                             const CancelToken* cancel = nullptr,
                                             ToolRunner& tools = *process_tool_runner());

}  // namespace wavelark
