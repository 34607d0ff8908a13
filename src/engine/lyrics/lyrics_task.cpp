/*
 * Finds synchronised lyrics for one track and sends them to the sink, stopping at the first source
 * that yields lines. The sources are tried in order: the built-in table, the cache file, an LRCLIB
 * query by artist, title and duration, then a query by title alone. Service answers are written to
 * the cache file as received. Cancellation is checked after each failed query, and a job cancelled
 * there sends nothing.
 */
#include "engine/lyrics/lyrics_task.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "engine/lyrics/builtin_lyrics.hpp"
#include "engine/lyrics/lrc_parser.hpp"
#include "engine/lyrics/lyrics_query.hpp"
#include "platform/os/files.hpp"
#include "platform/net/http.hpp"
#include "platform/formats/json.hpp"
#include "platform/os/log.hpp"
#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

struct Found {
    std::string raw;  // the "syncedLyrics" text exactly as sent
    std::vector<LyricLine> lines;
};

// A job without a token is never treated as cancelled.
bool cancelled(const JobEnv& env) { return env.cancel && env.cancel->cancelled(); }

void send_lines(const Sink<LyricsLoaded>& sink, std::string id, std::vector<LyricLine> lines) {
    sink.send(LyricsLoaded{std::move(id), std::make_shared<const std::vector<LyricLine>>(std::move(lines))});
}

std::vector<LyricLine> builtin_lines(const std::string& title) {
    const std::string upper = to_upper_unicode(title);
    for (const BuiltinLyrics& pair : BUILTIN_LYRICS) {
        // A substring test: a title such as "Lạc Trôi (Remix)" upper-cases to text containing "LẠC
        // TRÔI" and uses that entry.
        if (upper.find(pair.title) == std::string::npos) continue;
        log_line("[Lyrics] Using embedded curated lyrics for '" + title + "'");
        return parse_lrc(pair.lrc);
    }
    return {};
}

// The SD card's lyrics folder when it exists or can be made, else the one under the working folder.
std::string choose_lyrics_folder(const Settings& settings) {
    if (path_exists(settings.lyrics_cache_dir_sd)) return settings.lyrics_cache_dir_sd;
    // The local folder is returned even when it cannot be made; cache reads there then miss, and
    // writes are ignored.
    if (create_directories(settings.lyrics_cache_dir_sd)) return settings.lyrics_cache_dir_sd;
    (void)create_directories(settings.lyrics_cache_dir_local);
    return settings.lyrics_cache_dir_local;
}

// A cache file holds the text of one answer, so it is held to the answers' cap.
std::vector<LyricLine> cached_lines(const std::string& path, size_t max_bytes) {
    if (!path_exists(path)) return {};
    auto text = read_file(path, max_bytes);
    // Unreadable text, invalid UTF-8, or text with no readable tag counts as a miss and falls
    // through to the service.
    if (!text || !is_valid_utf8(*text)) return {};
    return parse_lrc(*text);
}

// One LRCLIB request; succeeds only with a 2xx JSON answer whose "syncedLyrics" text has lines.
std::optional<Found> query_lrclib(const HttpClient& client, const std::string& url) {
    auto response = client.get(url);
    // Any status outside 2xx, such as 404, is a miss and the body is not parsed.
    if (!response || response->status < 200 || response->status > 299) return std::nullopt;
    auto json = parse_json(response->body);
    if (!json || !json->is_object()) return std::nullopt;
    auto synced = json->find("syncedLyrics");
    if (synced == json->end() || !synced->is_string()) return std::nullopt;
    Found found;
    found.raw = synced->get<std::string>();
    found.lines = parse_lrc(found.raw);
    // An answer with no timed line is a miss, so the next source is tried and nothing is cached.
    if (found.lines.empty()) return std::nullopt;
    return found;
}

}  // namespace

void lyrics_task(std::string title, std::string artist, std::string id, std::optional<uint32_t> duration_secs,
                 Sink<LyricsLoaded> sink, JobEnv env) {
    if (auto lines = builtin_lines(title); !lines.empty()) {
        send_lines(sink, std::move(id), std::move(lines));
        return;
    }

    // Settings must be present from here on; the built-in table is the only source that does not
    // need them.
    const Settings& settings = *env.settings;
    const std::string folder = choose_lyrics_folder(settings);
    // The cache name uses the full title and artist while the queries use the cleaned forms, so "X
    // (Remix)" and "X" get separate files.
    const std::string file_name = lyrics_cache_file_name(artist, title);
    const std::string cache_path = folder + "/" + file_name;
    if (auto lines = cached_lines(cache_path, settings.lyrics_http.max_body_bytes); !lines.empty()) {
        log_line("[Lyrics] Loaded from disk cache: " + file_name);
        send_lines(sink, std::move(id), std::move(lines));
        return;
    }

    const std::string query_title = lyrics_title(title);
    const std::string query_artist = lyrics_artist(artist);

    const HttpClient client(http_client_config(settings.lyrics_http, env.cancel));

    const std::string by_artist = lrclib_url_by_artist(settings.lrclib_base, query_artist, query_title, duration_secs);
    log_line("[Lyrics] Querying LRCLIB: " + by_artist);
    if (auto found = query_lrclib(client, by_artist)) {
        (void)write_file_atomic(cache_path, found->raw);
        log_line("[Lyrics] Successfully cached " + std::to_string(found->lines.size()) + " lines for '" + title + "'");
        send_lines(sink, std::move(id), std::move(found->lines));
        return;
    }
    // A job cancelled during the first request skips the fallback and sends nothing.
    if (cancelled(env)) return;

    if (auto found = query_lrclib(client, lrclib_url_by_title(settings.lrclib_base, query_title))) {
        (void)write_file_atomic(cache_path, found->raw);
        log_line("[Lyrics] Fallback matched " + std::to_string(found->lines.size()) + " lines for '" + title + "'");
        send_lines(sink, std::move(id), std::move(found->lines));
        return;
    }
    if (cancelled(env)) return;

    log_line("[Lyrics] No synchronized lyrics found for '" + title + "' by '" + artist + "'");
    // A null list tells the receiver that this track has no lyrics.
    sink.send(LyricsLoaded{std::move(id), nullptr});
}

}  // namespace wavelark
