#include "engine/tidal/tidal_search.hpp"

#include <cstdint>
#include <limits>

#include "platform/net/percent_encode.hpp"

namespace wavelark {
namespace {

const std::string* text_member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

const Json* object_member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

std::string id_text(const Json& item) {
    if (!item.is_object()) return "0";
    auto it = item.find("id");
    if (it == item.end()) return "0";
    if (it->is_number_unsigned()) {
        const auto value = it->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return "0";
        return std::to_string(value);
    }
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return "0";
}

uint32_t duration_low_bits(const Json& item) {
    if (!item.is_object()) return 0;
    auto it = item.find("duration");
    if (it == item.end()) return 0;
    if (it->is_number_unsigned()) return static_cast<uint32_t>(it->get<uint64_t>() & 0xFFFFFFFFu);
    if (it->is_number_integer()) {
        const auto value = it->get<int64_t>();
        return value < 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    }
    return 0;
}

}  // namespace

std::string tidal_cover_url(std::string_view image_base, std::string_view cover_id) {
    std::string path(cover_id);
    for (char& ch : path) {
        if (ch == '-') ch = '/';
    }
    return std::string(image_base) + "/images/" + path + "/640x640.jpg";
}

Track track_from_search_item(const Json& item, std::string_view image_base) {
    Track track;
    track.id = id_text(item);
    if (const auto* title = text_member(item, "title")) track.title = *title;
    if (const Json* artist = object_member(item, "artist")) {
        if (const auto* name = text_member(*artist, "name")) track.artist = *name;
    }
    if (const Json* album = object_member(item, "album")) {
        if (const auto* title = text_member(*album, "title")) track.album = *title;
        if (const auto* cover = text_member(*album, "cover")) track.cover_url = tidal_cover_url(image_base, *cover);
    }
    const auto* quality = text_member(item, "audioQuality");
    track.quality = quality != nullptr ? *quality : "LOSSLESS";
    track.duration_secs = duration_low_bits(item);
    return track;
}

Result<std::vector<Track>> parse_search_response(std::string_view body, std::string_view image_base) {
    auto value = parse_json(body);
    if (!value) return fail(ErrorKind::BadData, "invalid JSON in search response");
    if (!value->is_object()) return fail(ErrorKind::BadData, "Invalid search response");
    auto items = value->find("items");
    if (items == value->end() || !items->is_array()) return fail(ErrorKind::BadData, "Invalid search response");
    const Json& list = *items;
    std::vector<Track> tracks;
    tracks.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) tracks.push_back(track_from_search_item(list[i], image_base));
    return tracks;
}

std::string tidal_search_url(std::string_view api_base, std::string_view query, std::string_view country_code) {
    return std::string(api_base) + "/v1/search/tracks?query=" + percent_encode(query) +
           "&limit=30&countryCode=" + std::string(country_code);
}

}  // namespace wavelark
