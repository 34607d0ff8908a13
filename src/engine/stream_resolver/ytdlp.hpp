#pragma once
// The external yt-dlp program as the resolver's last source.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stream_chain/stream_source.hpp"
#include "platform/os/cancel_token.hpp"
#include "platform/os/tool_runner.hpp"
#include "records/job_env.hpp"

namespace wavelark {

struct YtDlpSettings {
    // Where the program is looked for, in this order, after YT_DLP_PATH; relative to the working
    // folder unless absolute.
    std::vector<std::string> candidates = {"./apps/wavelark/package/bin/yt-dlp",
                                           "./package/bin/yt-dlp",
                                           "../package/bin/yt-dlp",
                                           "./bin/yt-dlp",
                                           "/mnt/data/Projects/quillon/apps/wavelark/package/bin/yt-dlp",
                                           "/mnt/data/Package Center/wavelark/spk/bin/yt-dlp_linux",
                                           "/usr/local/bin/yt-dlp",
                                           "/usr/bin/yt-dlp",
                                           "yt-dlp"};
};

// YT_DLP_PATH when it names an existing file, else the first existing candidate, else "yt-dlp"
// when the search path has a working one (asked through `tools`). Evaluated anew on every call.
std::optional<std::string> find_ytdlp(const std::vector<std::string>& candidates, const CancelToken* cancel,
                                      ToolRunner& tools);

// The arguments after the program: a one-result search and the audio format choice.
std::vector<std::string> ytdlp_arguments(std::string_view query);

// The first output line that begins with "http", trimmed (invalid UTF-8 becomes U+FFFD first).
std::optional<std::string> first_http_line(std::string_view output);

// Invalid UTF-8 sequences replaced by U+FFFD, one per maximal invalid part.
std::string utf8_lossy(std::string_view bytes);

// Runs the program found by find_ytdlp through `tools`; none on any failure.
std::optional<std::string> resolve_via_ytdlp(std::string_view query, const std::vector<std::string>& candidates,
                                             const CancelToken* cancel, ToolRunner& tools);

// The last full-length source: the program with the job's cancel token and outside programs.
// Writes the lines of its start (once a program is found) and of its success.
std::shared_ptr<const StreamSource> make_ytdlp_source(YtDlpSettings settings, JobEnv env);

}  // namespace wavelark
