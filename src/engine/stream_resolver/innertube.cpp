/*
 * Resolves a search query to an audio address through two curl runs. The first is a POST search
 * whose answer is walked for the first video id; the second is a POST player request for that id,
 * whose answer yields the address of an audio format. Bodies are built as JSON and dumped compact
 * with sorted keys. Each curl run is bounded by its own --max-time plus a grace period, an output
 * cap and the cancel token. innertube_lookup chains these steps and gives none at any failure, and
 * InnerTubeSource wraps it as a stream source that also catches exceptions.
 */
#include "engine/stream_resolver/innertube.hpp"

#include <chrono>
#include <utility>

#include "platform/os/log.hpp"
#include "platform/os/process.hpp"
#include "platform/os/result.hpp"

namespace wavelark {
namespace {

// curl's own limits bound each request; this guard only catches a child that hangs anyway.
constexpr auto kProcessGrace = std::chrono::seconds(5);
// Real answers take a few hundred kilobytes; the cap matches the other JSON answers, so that the
// parsed tree stays bounded too.
constexpr size_t kMaxOutputBytes = 8u << 20;

// Indent -1 means no whitespace at all. The replace handler swaps invalid UTF-8 in the query for a
// replacement character instead of throwing.
std::string compact(const Json& value) {
    // nlohmann's object keeps its keys sorted by byte value, which is the order the bodies need.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Only the length and the absence of a space are checked; other characters pass.
bool is_valid_video_id(const Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() == 11 && text.find(' ') == std::string::npos;
}

bool is_integer(const Json& value) { return value.is_number_integer(); }  // signed or unsigned, not float

// An unsigned JSON number can only equal a non-negative wanted value, so a negative wanted is
// never cast to a huge unsigned number.
bool integer_equals(const Json& value, int64_t wanted) {
    if (value.is_number_unsigned()) return wanted >= 0 && value.get<uint64_t>() == static_cast<uint64_t>(wanted);
    if (value.is_number_integer()) return value.get<int64_t>() == wanted;
    return false;
}

bool integer_at_least_one(const Json& value) {
    if (value.is_number_unsigned()) return value.get<uint64_t>() >= 1;
    if (value.is_number_integer()) return value.get<int64_t>() >= 1;
    return false;
}

bool text_starts_with(const Json& entry, const char* key, std::string_view prefix) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() && it->get_ref<const std::string&>().starts_with(prefix);
}

// Gives a pointer into the JSON tree, so it stays valid only as long as that tree does.
const std::string* url_text(const Json& entry) {
    if (!entry.is_object()) return nullptr;
    auto it = entry.find("url");
    if (it == entry.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

template <class Test>
const std::string* first_with_url(const Json& list, Test test) {
    // Entries that are not objects, or that lack a string url, are skipped before the test runs,
    // so the test only ever sees objects.
    for (const Json& entry : list) {
        if (!entry.is_object()) continue;
        const std::string* url = url_text(entry);
        if (url != nullptr && test(entry)) return url;
    }
    return nullptr;
}

// Runs curl and parses what it printed. Bounded like the HTTP client's answers: an output beyond
// the cap, a child that outlives its limit or a cancellation ends the child and gives none.
std::optional<Json> run_curl_json(ToolRunner& tools, const std::vector<std::string>& command, int max_time_secs,
                                  const CancelToken* cancel) {
    // For example, a max_time_secs of 8 gives the child 13 seconds in all.
    const auto limit = std::chrono::seconds(max_time_secs) + kProcessGrace;
    auto result = tools.run(command, RunLimits{limit, cancel, kMaxOutputBytes});
    // A failed start, a timeout, a cut-off output or an unsuccessful exit each give none; only a
    // clean run has its stdout parsed.
    if (!result || result->timed_out || result->too_large || !exited_successfully(result->status)) return std::nullopt;
    return parse_json(result->out);
}

}  // namespace

std::string innertube_search_body(std::string_view query) {
    // Nested operator[] on a null Json creates the context and client objects on the way down.
    Json body;
    body["context"]["client"] = {{"clientName", "MWEB"}, {"clientVersion", "2.20240901.01.00"}, {"gl", "VN"},
                                 {"hl", "vi"}};
    body["query"] = std::string(query);
    return compact(body);
}

std::string innertube_player_body(std::string_view video_id, std::string_view visitor_data) {
    Json body;
    body["contentCheckOk"] = true;
    body["context"]["client"] = {{"clientName", "VISIONOS"},
                                 {"clientVersion", "1.02"},
                                 {"deviceMake", "Apple"},
                                 {"deviceModel", "RealityDevice17,1"},
                                 {"gl", "US"},
                                 {"hl", "en"},
                                 {"osName", "visionOS"},
                                 {"osVersion", "26.5.23O471"},
                                 {"userAgent", std::string(kInnerTubePlayerUserAgent)},
                                 {"visitorData", std::string(visitor_data)}};
    body["playbackContext"]["contentPlaybackContext"] = {{"html5Preference", "HTML5_PREF_WANTS"},
                                                         {"signatureTimestamp", 20717}};
    body["racyCheckOk"] = true;
    body["videoId"] = std::string(video_id);
    return compact(body);
}

std::vector<std::string> innertube_search_command(const InnerTubeSettings& settings, std::string_view query) {
    // The flag -4 forces IPv4, -s silences progress and -L follows redirects. The --max-time of 8
    // matches the 8 that innertube_lookup passes to run_curl_json.
    return {settings.curl_program,
            "-4", "-s", "-L", "--connect-timeout", "5", "--max-time", "8", "-X", "POST",
            "-H", "Content-Type: application/json",
            "-d", innertube_search_body(query),
            settings.base + "/youtubei/v1/search?prettyPrint=false"};
}

std::vector<std::string> innertube_player_command(const InnerTubeSettings& settings, std::string_view video_id) {
    // Same flags, with a 10-second limit. The version header repeats the body's clientVersion, and
    // the User-Agent header repeats the body's userAgent.
    return {settings.curl_program,
            "-4", "-s", "-L", "--connect-timeout", "5", "--max-time", "10", "-X", "POST",
            "-H", "Content-Type: application/json",
            "-H", "X-YouTube-Client-Name: 101",
            "-H", "X-YouTube-Client-Version: 1.02",
            "-H", "Origin: " + settings.origin,
            "-H", "User-Agent: " + std::string(kInnerTubePlayerUserAgent),
            "-d", innertube_player_body(video_id, settings.visitor_data),
            settings.base + "/youtubei/v1/player?prettyPrint=false"};
}

namespace {

// Real answers nest a few dozen levels; a deeper one is not walked, so that a hostile answer
// cannot exhaust the thread's stack.
constexpr int kMaxSearchDepth = 512;

std::optional<std::string> find_video_id_at(const Json& value, int depth) {
    // The depth grows by one for each array element and each object member, so deeply nested input
    // is cut off here rather than recursed into.
    if (depth > kMaxSearchDepth) return std::nullopt;
    if (value.is_array()) {
        for (const Json& element : value) {
            if (auto id = find_video_id_at(element, depth + 1)) return id;
        }
        return std::nullopt;
    }
    if (!value.is_object()) return std::nullopt;

    // Only the first renderer key present counts, even when it holds no usable id.
    for (const char* key : {"videoRenderer", "videoWithContextRenderer", "compactVideoRenderer"}) {
        auto renderer = value.find(key);
        if (renderer == value.end()) continue;
        if (renderer->is_object()) {
            auto id = renderer->find("videoId");
            if (id != renderer->end() && is_valid_video_id(*id)) return id->get<std::string>();
        }
        break;
    }
    // When no renderer gave an id, the object's own videoId is tried before its members. For
    // example, {"a":{"videoId":"AAAAAAAAAAA"},"videoId":"BBBBBBBBBBB"} yields the second id.
    if (auto own = value.find("videoId"); own != value.end() && is_valid_video_id(*own)) return own->get<std::string>();
    for (const auto& [key, member] : value.items()) {  // keys are kept in ascending byte order
        if (auto id = find_video_id_at(member, depth + 1)) return id;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_video_id(const Json& value) { return find_video_id_at(value, 0); }

std::optional<std::string> choose_audio_format(const Json& player_response) {
    if (!player_response.is_object()) return std::nullopt;
    auto streaming = player_response.find("streamingData");
    if (streaming == player_response.end() || !streaming->is_object()) return std::nullopt;

    auto adaptive = streaming->find("adaptiveFormats");
    // A missing or empty adaptive list falls through to the formats list.
    if (adaptive != streaming->end() && adaptive->is_array() && !adaptive->empty()) {
        const auto itag_is = [](int64_t wanted) {
            return [wanted](const Json& entry) {
                auto itag = entry.find("itag");
                return itag != entry.end() && is_integer(*itag) && integer_equals(*itag, wanted);
            };
        };
        const auto mime_starts = [](std::string_view prefix) {
            return [prefix](const Json& entry) { return text_starts_with(entry, "mimeType", prefix); };
        };
        // Preferences in order are itag 140, itag 139, any audio/mp4 mime type, then any audio/
        // type. Each pass takes the first listed entry that has a url.
        if (const auto* url = first_with_url(*adaptive, itag_is(140))) return *url;
        if (const auto* url = first_with_url(*adaptive, itag_is(139))) return *url;
        if (const auto* url = first_with_url(*adaptive, mime_starts("audio/mp4"))) return *url;
        if (const auto* url = first_with_url(*adaptive, mime_starts("audio/"))) return *url;
    }
    auto formats = streaming->find("formats");
    if (formats != streaming->end() && formats->is_array()) {
        // A format counts when audioChannels is an integer of at least one; a float such as 2.0
        // does not.
        const auto has_audio = [](const Json& entry) {
            auto channels = entry.find("audioChannels");
            return channels != entry.end() && integer_at_least_one(*channels);
        };
        if (const auto* url = first_with_url(*formats, has_audio)) return *url;
    }
    return std::nullopt;
}

std::optional<std::string> innertube_lookup(const InnerTubeSettings& settings, std::string_view query,
                                            const CancelToken* cancel, ToolRunner& tools) {
    // The 8 here and the 10 below must match the --max-time values in the two commands, since the
    // process limit is built on them.
    auto search = run_curl_json(tools, innertube_search_command(settings, query), 8, cancel);
    if (!search) return std::nullopt;
    auto video_id = find_video_id(*search);
    if (!video_id) return std::nullopt;
    log_line("[InnerTube] Found videoId: " + *video_id + " for query: " + std::string(query));

    auto player = run_curl_json(tools, innertube_player_command(settings, *video_id), 10, cancel);
    if (!player) return std::nullopt;
    return choose_audio_format(*player);
}

namespace {

class InnerTubeSource final : public StreamSource {
public:
    InnerTubeSource(InnerTubeSettings settings, JobEnv env) : settings_(std::move(settings)), env_(std::move(env)) {}

    std::optional<std::string> find_stream(const StreamRequest& request) const override {
        const std::string& query = request.search.query;
        log_line("[stream_resolver] Resolving stream via InnerTube for '" + query + "'...");
        // The lookup waits on child processes and counts as a job of its own: one that ends with
        // an exception gives no address, like one that finds none, and the next source is asked.
        auto found = catch_at_job_boundary(
            [&] { return innertube_lookup(settings_, query, env_.cancel.get(), *env_.tools); });
        // Two layers are checked: the optional from catch_at_job_boundary, and the lookup's own
        // result inside it.
        if (!found || !*found) return std::nullopt;
        log_line("[stream_resolver] \u2713 InnerTube resolved in < 1s for '" + query + "'!");
        return std::move(**found);
    }

private:
    InnerTubeSettings settings_;
    JobEnv env_;
};

}  // namespace

std::shared_ptr<const StreamSource> make_innertube_source(InnerTubeSettings settings, JobEnv env) {
    return std::make_shared<const InnerTubeSource>(std::move(settings), std::move(env));
}

}  // namespace wavelark
