#include "engine/stream_resolver/ytdlp.hpp"

#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/os/files.hpp"
#include "platform/os/log.hpp"
#include "platform/os/process.hpp"
#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

// Length of the valid UTF-8 sequence at the start of `bytes`, or the length of its maximal invalid
// prefix as a negative number (at least one byte).
long sequence_length(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i <= need; ++i) {
        if (static_cast<size_t>(i) >= bytes.size()) return -i;
        const auto b = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
        const unsigned char low = i == 1 ? lo : 0x80;
        const unsigned char high = i == 1 ? hi : 0xBF;
        if (b < low || b > high) return -i;
    }
    return need + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const long n = sequence_length(bytes);
        if (n > 0) {
            out.append(bytes.substr(0, static_cast<size_t>(n)));
            bytes.remove_prefix(static_cast<size_t>(n));
        } else {
            out += "\xEF\xBF\xBD";
            bytes.remove_prefix(static_cast<size_t>(-n));
        }
    }
    return out;
}

std::optional<std::string> find_ytdlp(const std::vector<std::string>& candidates, const CancelToken* cancel,
                                      ToolRunner& tools) {
    if (const char* env = std::getenv("YT_DLP_PATH"); env != nullptr) {
        std::string path(env);
        if (is_valid_utf8(path) && path_exists(path)) return path;
    }
    for (const std::string& candidate : candidates) {
        if (path_exists(candidate)) return candidate;
    }
    SpawnOptions options;
    options.stdin_mode = Stdio::Null;
    options.stdout_mode = Stdio::Null;
    options.stderr_mode = Stdio::Null;
    auto child = tools.spawn({"yt-dlp", "--version"}, options);
    if (!child) return std::nullopt;
    // Polled, so that the runtime's teardown is not held up by a probe that hangs.
    auto status = wait_unless_cancelled(**child, tools.clock(), cancel, SIGKILL);
    if (!status || (cancel != nullptr && cancel->cancelled())) return std::nullopt;
    return exited_successfully(*status) ? std::optional<std::string>("yt-dlp") : std::nullopt;
}

std::vector<std::string> ytdlp_arguments(std::string_view query) {
    return {"ytsearch1:" + std::string(query), "--get-url", "-f", "140/ba[ext=m4a]/ba/b", "--no-warnings",
            "--no-playlist", "--force-ipv4", "--socket-timeout", "8"};
}

std::optional<std::string> first_http_line(std::string_view output) {
    const std::string text = utf8_lossy(output);
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("http")) return std::string(trim_unicode(line));
    }
    return std::nullopt;
}

std::optional<std::string> resolve_via_ytdlp(std::string_view query, const std::vector<std::string>& candidates,
                                             const CancelToken* cancel, ToolRunner& tools) {
    auto program = find_ytdlp(candidates, cancel, tools);
    if (!program) return std::nullopt;
    log_line("[stream_resolver] Resolving audio via fallback yt-dlp (" + *program + ") for '" + std::string(query) +
             "'...");
    // A bare name found as a file in the working directory is run from there, not looked up in PATH.
    std::string executable = *program;
    if (executable.find('/') == std::string::npos && path_exists(executable)) executable = "./" + executable;
    std::vector<std::string> command{executable};
    for (auto& argument : ytdlp_arguments(query)) command.push_back(std::move(argument));
    // No time limit of its own (yt-dlp has its socket timeout); the cancel token ends it at exit.
    // It prints one address; a megabyte is far more than any real answer.
    constexpr size_t kMaxOutput = 1u << 20;
    auto output = tools.run(command, RunLimits{std::chrono::milliseconds(0), cancel, kMaxOutput});
    if (!output || output->timed_out || output->too_large || !exited_successfully(output->status)) return std::nullopt;
    return first_http_line(output->out);
}

namespace {

class YtDlpSource final : public StreamSource {
public:
    YtDlpSource(YtDlpSettings settings, JobEnv env) : settings_(std::move(settings)), env_(std::move(env)) {}

    std::optional<std::string> find_stream(const StreamRequest& request) const override {
        const std::string& query = request.search.query;
        auto url = resolve_via_ytdlp(query, settings_.candidates, env_.cancel.get(), *env_.tools);
        if (url) log_line("[stream_resolver] \u2713 yt-dlp resolved stream for '" + query + "'!");
        return url;
    }

private:
    YtDlpSettings settings_;
    JobEnv env_;
};

}  // namespace

std::shared_ptr<const StreamSource> make_ytdlp_source(YtDlpSettings settings, JobEnv env) {
    return std::make_shared<const YtDlpSource>(std::move(settings), std::move(env));
}

}  // namespace wavelark
