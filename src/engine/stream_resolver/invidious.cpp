/*
 * Resolves a query through Invidious instances over HTTP. For each instance it makes a search
 * request, takes the first result's video id, then fetches that video's formats and picks the
 * audio format with the highest bit rate. A failed request, a status outside 2xx, an unparsable
 * body or a missing field at any step moves on to the next instance. InvidiousSource holds a copy
 * of the instance list and a client built from the settings and the job's cancel token.
 */
#include "engine/stream_resolver/invidious.hpp"

#include <charconv>

#include "platform/os/log.hpp"
#include "platform/net/percent_encode.hpp"

namespace wavelark {
namespace {

std::optional<Json> get_json(const HttpClient& client, const std::string& url) {
    auto response = client.get(url);
    if (!response || response->status < 200 || response->status > 299) return std::nullopt;
    return parse_json(response->body);
}

// Only an optional "+" followed by ASCII digits passes: "+128" gives 128, while "-5", "12k" and ""
// give 0.
uint64_t bitrate_from_text(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return 0;
    }
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;  // beyond 64 bits
    return value;
}

}  // namespace

uint64_t json_bitrate(const Json& format) {
    if (!format.is_object()) return 0;
    auto it = format.find("bitrate");
    if (it == format.end()) return 0;
    // A negative integer clamps to 0, and a float or any other type gives 0.
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer()) {
        const auto value = it->get<int64_t>();
        return value < 0 ? 0 : static_cast<uint64_t>(value);
    }
    if (it->is_string()) return bitrate_from_text(it->get_ref<const std::string&>());
    return 0;
}

std::optional<std::string> first_search_video_id(const Json& search_answer) {
    // Only the first result is looked at. If it is not an object with a string videoId, the
    // instance is given up rather than searched further down.
    if (!search_answer.is_array() || search_answer.empty()) return std::nullopt;
    const Json& first = search_answer.front();
    if (!first.is_object()) return std::nullopt;
    auto id = first.find("videoId");
    if (id == first.end() || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

std::optional<std::string> best_audio_format_url(const Json& video_answer) {
    if (!video_answer.is_object()) return std::nullopt;
    auto formats = video_answer.find("adaptiveFormats");
    if (formats == video_answer.end() || !formats->is_array() || formats->empty()) return std::nullopt;

    const Json* best = nullptr;
    uint64_t best_rate = 0;
    for (const Json& format : *formats) {
        if (!format.is_object()) continue;
        auto type = format.find("type");
        if (type == format.end() || !type->is_string() || !type->get_ref<const std::string&>().starts_with("audio")) {
            continue;
        }
        const uint64_t rate = json_bitrate(format);
        // For example, audio rates 128, 160 and 160 pick the third. A format with no bit rate
        // counts as 0, and it still wins if it is the first audio entry.
        if (best == nullptr || rate >= best_rate) {  // ">=": the later of equal rates wins
            best = &format;
            best_rate = rate;
        }
    }
    // If the winning format lacks a string url, the answer gives none, even when a lower-rate
    // audio format has one.
    if (best == nullptr) return std::nullopt;
    auto url = best->find("url");
    if (url == best->end() || !url->is_string()) return std::nullopt;
    return url->get<std::string>();
}

std::optional<std::string> resolve_via_invidious(const HttpClient& client, const std::vector<std::string>& instances,
                                                 std::string_view query) {
    for (const std::string& instance : instances) {
        std::string_view base = instance;
        while (base.ends_with('/')) base.remove_suffix(1);

        // The query is percent-encoded, so spaces and "&" cannot break the query string.
        auto search = get_json(client, std::string(base) + "/api/v1/search?q=" + percent_encode(query) + "&type=video");
        if (!search) continue;
        auto video_id = first_search_video_id(*search);
        if (!video_id) continue;
        // The id comes from the instance's answer: encoded, it can only ever name one path segment.
        // Real ids (letters, digits, "-" and "_") pass unchanged.
        auto video = get_json(client, std::string(base) + "/api/v1/videos/" + percent_encode(*video_id));
        if (!video) continue;
        if (auto url = best_audio_format_url(*video)) return url;
    }
    return std::nullopt;
}

namespace {

class InvidiousSource final : public StreamSource {
public:
    InvidiousSource(const InvidiousSettings& settings, const JobEnv& env)
        : instances_(settings.instances), client_(http_client_config(settings.http, env.cancel)) {}

    std::optional<std::string> find_stream(const StreamRequest& request) const override {
        const std::string& query = request.search.query;
        auto url = resolve_via_invidious(client_, instances_, query);
        // Only success is logged here; a failed instance leaves no line.
        if (url) log_line("[stream_resolver] \u2713 Invidious fallback resolved for '" + query + "'");
        return url;
    }

private:
    std::vector<std::string> instances_;
    HttpClient client_;
};

}  // namespace

std::shared_ptr<const StreamSource> make_invidious_source(const InvidiousSettings& settings, const JobEnv& env) {
    return std::make_shared<const InvidiousSource>(settings, env);
}

}  // namespace wavelark
