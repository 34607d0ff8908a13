#include "engine/tidal/playback_manifest.hpp"

#include "platform/formats/json.hpp"

namespace wavelark {
namespace {

Result<std::vector<std::string>> read_url_list(const Json& value) {
    if (!value.is_array()) {
        return fail(ErrorKind::BadData, std::string("invalid type: ") + value.type_name() + ", expected a sequence");
    }
    std::vector<std::string> urls;
    urls.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_string()) {
            return fail(ErrorKind::BadData,
                        std::string("invalid type: ") + element.type_name() + ", expected a string");
        }
        urls.push_back(element.get<std::string>());
    }
    return urls;
}

}  // namespace

Result<PlaybackManifest> read_playback_manifest(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return fail(ErrorKind::BadData, "expected value at line 1 column 1");  // no BOM
    int urls_members = 0;
    auto count_urls = [&urls_members](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key && parsed.is_string() &&
            parsed.get_ref<const std::string&>() == "urls") {
            ++urls_members;
        }
        return true;
    };
    auto parsed = parse_json_document(bytes, count_urls);
    if (!parsed) return fail(ErrorKind::BadData, "invalid JSON for struct PlaybackManifest");
    const Json& value = *parsed;

    PlaybackManifest manifest;
    if (value.is_object()) {
        if (urls_members > 1) return fail(ErrorKind::BadData, "duplicate field `urls`");
        auto it = value.find("urls");
        if (it == value.end()) return manifest;
        auto urls = read_url_list(*it);
        if (!urls) return std::unexpected(urls.error());
        manifest.urls = std::move(*urls);
        return manifest;
    }
    if (value.is_array()) {
        if (value.empty()) return manifest;
        if (value.size() > 1) return fail(ErrorKind::BadData, "invalid length " + std::to_string(value.size()) +
                                          ", expected struct PlaybackManifest with 1 element");
        auto urls = read_url_list(value.front());
        if (!urls) return std::unexpected(urls.error());
        manifest.urls = std::move(*urls);
        return manifest;
    }
    return fail(ErrorKind::BadData,
                std::string("invalid type: ") + value.type_name() + ", expected struct PlaybackManifest");
}

}  // namespace wavelark
