/*
 * Turns one iTunes RSS top-songs response into chart entries. fetch_chart issues the GET and
 * checks the status and the JSON, parse_itunes_feed finds the entry array, and feed_entry_to_track
 * builds each entry with the string_at, cover_of and preview_of lookups. Each per-entry lookup
 * falls back to a default when a field is missing or has the wrong type, so a chart fails only on
 * a transport error, a bad status, an undecodable body or a wrong outer shape.
 */
#include "engine/trending/itunes_feed.hpp"

#include <initializer_list>

namespace wavelark {
namespace {

// The single cover name that both known size suffixes are rewritten to.
constexpr std::string_view kNormalizedCover = "170x170bb.jpg";

// Follows object keys; yields the final value only when every step exists and it is a string.
const std::string* string_at(const Json& start, std::initializer_list<std::string_view> path) {
    // An empty path yields the start value itself, if it is a string.
    const Json* current = &start;
    for (std::string_view key : path) {
        if (!current->is_object()) return nullptr;
        auto it = current->find(key);
        if (it == current->end()) return nullptr;
        current = &*it;
    }
    return current->is_string() ? current->get_ptr<const std::string*>() : nullptr;
}

std::string cover_of(const Json& entry) {
    if (!entry.is_object()) return {};
    auto images = entry.find("im:image");
    if (images == entry.end() || !images->is_array() || images->empty()) return {};
    // Only the last element of the image array is read; a missing or empty label leaves the cover
    // empty.
    const std::string* label = string_at(images->back(), {"label"});
    if (label == nullptr || label->empty()) return {};
    // Either known suffix becomes the normalized name, e.g. ".../600x600bb.jpg" becomes
    // ".../170x170bb.jpg"; a URL with neither stays as it was.
    return normalize_cover_size(normalize_cover_size(*label, "170x170bb.png"), "600x600bb.jpg");
}

std::optional<std::string> preview_of(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto links = entry.find("link");
    if (links == entry.end() || !links->is_array()) return std::nullopt;
    for (const Json& link : *links) {
        const std::string* title = string_at(link, {"attributes", "title"});
        // Only a link titled exactly "Preview" counts, and the first one decides: if it has no
        // href the search ends with no preview instead of trying later links.
        if (title == nullptr || *title != "Preview") continue;
        if (const std::string* href = string_at(link, {"attributes", "href"})) return *href;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string normalize_cover_size(std::string_view text, std::string_view pattern) {
    // An empty pattern would match at every position without advancing, so the text comes back
    // unchanged.
    if (pattern.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t at = text.find(pattern, pos);
        if (at == std::string_view::npos) break;
        out.append(text.substr(pos, at - pos));
        out.append(kNormalizedCover);
        // Resuming after the match keeps matches non-overlapping, and inserted text is never
        // searched again.
        pos = at + pattern.size();
    }
    out.append(text.substr(pos));
    return out;
}

TrendingTrack feed_entry_to_track(const Json& entry, size_t index, std::string_view region) {
    TrendingTrack track;
    const std::string* title = string_at(entry, {"im:name", "label"});
    track.title = title ? *title : "Unknown Title";
    const std::string* artist = string_at(entry, {"im:artist", "label"});
    track.artist = artist ? *artist : "Unknown Artist";
    const std::string* album = string_at(entry, {"im:collection", "im:name", "label"});
    // A missing album or id falls back to the title chosen above, which may itself be the default.
    track.album = album ? *album : track.title;
    const std::string* id = string_at(entry, {"id", "attributes", "im:id"});
    track.id = id ? *id : track.title;
    // Ranks are 1-based: element 0 becomes rank 1.
    track.rank = index + 1;
    track.cover_url = cover_of(entry);
    track.preview_url = preview_of(entry);
    track.region = std::string(region);
    return track;
}

Result<std::vector<TrendingTrack>> parse_itunes_feed(const Json& document, std::string_view region) {
    const Json* entries = nullptr;
    if (document.is_object()) {
        auto feed = document.find("feed");
        if (feed != document.end() && feed->is_object()) {
            auto entry = feed->find("entry");
            if (entry != feed->end() && entry->is_array()) entries = &*entry;
        }
    }
    // A missing feed object, a missing entry key and a non-array entry all give this one BadData
    // error; an empty array gives an empty chart, which refresh_trending does not let replace the
    // stored list.
    if (entries == nullptr) return fail(ErrorKind::BadData, "Invalid iTunes RSS feed format");
    std::vector<TrendingTrack> tracks;
    tracks.reserve(entries->size());
    for (size_t i = 0; i < entries->size(); ++i) tracks.push_back(feed_entry_to_track((*entries)[i], i, region));
    return tracks;
}

Result<std::vector<TrendingTrack>> fetch_chart(const HttpClient& client, const std::string& url,
                                               std::string_view region) {
    auto response = client.get(url);
    if (!response) return std::unexpected(response.error());
    // Any status outside 200 to 299 becomes a Network error that names the URL.
    if (response->status < 200 || response->status > 299)
        return fail(ErrorKind::Network, "HTTP error " + http_status_text(response->status) + ": " + url);
    auto document = parse_json_document(response->body);
    if (!document) return fail(ErrorKind::BadData, "error decoding response body: " + document.error().message);
    // The body text is dropped once decoded, so only the JSON tree is held while the entries are
    // built.
    response->body = std::string();
    return parse_itunes_feed(*document, region);
}

}  // namespace wavelark
