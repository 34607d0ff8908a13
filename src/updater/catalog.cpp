/*
 * Turns the update server's catalog JSON into this application's UpdateInfo and builds the server
 * addresses from update_server_base. The body is parsed, the first object in "apps" whose "id"
 * equals kAppId is chosen, and its version, download URL and notes are read with fallbacks before
 * the version is compared with kAppVersion.
 */
#include "updater/catalog.hpp"

#include "platform/formats/json.hpp"
#include "updater/version.hpp"

namespace wavelark {
namespace {

// The member's text; null when the key is missing or its value is not a JSON string.
const std::string* string_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return it->get_ptr<const std::string*>();
}

const Json* find_app_entry(const Json& catalog) {
    if (!catalog.is_object()) return nullptr;
    auto apps = catalog.find("apps");
    // A missing, non-array or empty "apps" means no entry; non-object elements are passed over and
    // the first matching id wins.
    if (apps == catalog.end() || !apps->is_array() || apps->empty()) return nullptr;
    for (const Json& entry : *apps) {
        if (!entry.is_object()) continue;
        const std::string* id = string_member(entry, "id");
        if (id && *id == kAppId) return &entry;
    }
    return nullptr;
}

}  // namespace

std::array<std::string, 2> update_catalog_urls(const Settings& settings) {
    return {settings.update_server_base + "/api/v1/apps", settings.update_server_base + "/catalog.json"};
}

std::string default_download_url(const Settings& settings) {
    return settings.update_server_base + "/api/v1/apps/" + std::string(kAppId) + "/download";
}

std::optional<UpdateInfo> update_info_from_catalog(std::string_view body, const Settings& settings) {
    auto catalog = parse_json(body);
    if (!catalog) return std::nullopt;
    const Json* entry = find_app_entry(*catalog);
    if (!entry) return std::nullopt;

    UpdateInfo info;
    info.current_version = std::string(kAppVersion);

    const std::string* version = string_member(*entry, "version");
    // Without a text version the entry counts as "1.0.0", and has_update then follows from
    // comparing that.
    info.latest_version = version ? *version : std::string("1.0.0");

    const std::string* url = string_member(*entry, "downloadUrl");
    // An absent, empty or "#" URL falls back to the server's own download route.
    info.download_url = url && !url->empty() && *url != "#" ? *url : default_download_url(settings);

    // A present "tagline" wins even when it is not text; "description" is only the fallback.
    const std::string* notes = string_member(*entry, entry->contains("tagline") ? "tagline" : "description");
    if (notes) info.notes = *notes;

    info.has_update = is_newer_version(info.latest_version, info.current_version);
    return info;
}

}  // namespace wavelark
