#include "engine/tidal/tidal_stream.hpp"

#include <optional>
#include <utility>

#include "engine/tidal/base64.hpp"
#include "engine/tidal/playback_manifest.hpp"
#include "platform/formats/json.hpp"

namespace wavelark {

bool is_tidal_track_id(std::string_view id) {
    for (char ch : id) {
        if (ch < '0' || ch > '9') return false;
    }
    return true;
}

std::string tidal_playback_info_url(std::string_view api_base, std::string_view id, std::string_view quality) {
    return std::string(api_base) + "/v1/tracks/" + std::string(id) + "/playbackinfopostpaywall/v4?audioquality=" +
           std::string(quality) + "&playbackmode=STREAM&assetpresentation=FULL";
}

Result<std::string> fetch_tidal_stream_url(const TidalClient& tidal, const std::string& id) {
    const std::string quality = tidal.audio_quality.empty() ? std::string("LOSSLESS") : tidal.audio_quality;

    HttpRequest request;
    request.url = tidal_playback_info_url(tidal.api_base, id, quality);
    set_tidal_token_header(request, tidal.client_token);
    auto response = tidal.client->send(request);
    if (!response) return std::unexpected(response.error());
    if (response->status < 200 || response->status > 299) {
        return fail(ErrorKind::Network, "Playback info failed: HTTP " + http_status_text(response->status));
    }
    return stream_url_from_playback_info(response->body);
}

Result<std::string> stream_url_from_playback_info(std::string_view body) {
    auto value = parse_json(body);
    if (!value) return fail(ErrorKind::BadData, "invalid JSON in playback info");
    if (!value->is_object()) return fail(ErrorKind::BadData, "Manifest not found in response");
    auto manifest_member = value->find("manifest");
    if (manifest_member == value->end() || !manifest_member->is_string())
        return fail(ErrorKind::BadData, "Manifest not found in response");

    auto decoded = decode_base64(manifest_member->get_ref<const std::string&>());
    if (!decoded) return std::unexpected(decoded.error());
    auto manifest = read_playback_manifest(*decoded);
    if (!manifest) return std::unexpected(manifest.error());
    if (manifest->urls.empty()) return fail(ErrorKind::BadData, "No audio stream URLs in manifest");
    return std::move(manifest->urls.front());
}

namespace {

class TidalStreamSource final : public StreamSource {
public:
    explicit TidalStreamSource(std::shared_ptr<const TidalClient> tidal) : tidal_(std::move(tidal)) {}

    std::optional<std::string> find_stream(const StreamRequest& request) const override {
        const std::string& id = request.track.id;
        if (!is_tidal_track_id(id)) return std::nullopt;
        auto url = fetch_tidal_stream_url(*tidal_, id);
        if (!url) return std::nullopt;
        return std::move(*url);
    }

private:
    std::shared_ptr<const TidalClient> tidal_;
};

}  // namespace

std::shared_ptr<const StreamSource> make_tidal_stream_source(std::shared_ptr<const TidalClient> tidal) {
    return std::make_shared<const TidalStreamSource>(std::move(tidal));
}

}  // namespace wavelark
