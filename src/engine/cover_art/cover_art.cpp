#include "engine/cover_art/cover_art.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "engine/cover_art/cover_cache.hpp"
#include "engine/cover_art/cover_scale.hpp"
#include "platform/files.hpp"
#include "platform/image_codec.hpp"

namespace wavelark {
namespace {

constexpr const char* kCoverUserAgent = "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36";
// Artwork of a few hundred kilobytes; even a large original stays far below this.
constexpr size_t kMaxCoverBytes = 16u << 20;

// The cache file's bytes when it holds exactly one cover. Other sizes are not read at all.
std::optional<std::string> read_cache_file(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size != kCoverBytes) return std::nullopt;
    auto data = read_file(path);
    if (!data || data->size() != kCoverBytes) return std::nullopt;
    return std::move(*data);
}

// Removes the URL from the pending set however the job ends.
struct PendingRelease {
    const std::shared_ptr<PendingCovers>& pending;
    const std::string& url;
    ~PendingRelease() {
        std::lock_guard lock(pending->mutex);
        pending->urls.erase(url);
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_cover_client(const JobEnv& env) {
    HttpClientConfig config;
    config.user_agent = kCoverUserAgent;
    config.timeout = env.settings ? env.settings->cover_timeout : std::chrono::milliseconds(10000);
    config.http1_only = true;
    config.max_body_bytes = kMaxCoverBytes;
    config.cancel = env.cancel;
    return std::make_shared<HttpClient>(config);
}

void request_visible_covers(const AppState& state, size_t per_page, const CoverShared& shared, const AppSender& app_tx,
                            const JobEnv& env, const std::function<void(std::function<void()>)>& spawn) {
    const size_t start = state.page * per_page;
    const size_t end = std::min(start + per_page, state.list.size());
    if (start >= end) return;
    const std::string folder = env.settings ? env.settings->cover_cache_dir : std::string(kDefaultCoverCacheDir);

    for (size_t i = start; i < end; ++i) {
        const std::string& url = state.list[i].cover_url;
        if (url.empty()) continue;
        {
            std::lock_guard lock(shared.covers->mutex);
            if (shared.covers->images.contains(url)) continue;
        }
        if (auto bytes = read_cache_file(cover_cache_path(url, folder))) {
            CoverImage image;
            image.rgba.assign(bytes->begin(), bytes->end());
            store_cover(*shared.covers, url, std::move(image));
            continue;
        }
        std::lock_guard lock(shared.pending->mutex);
        if (shared.pending->urls.contains(url)) continue;
        shared.pending->urls.insert(url);
        // Spawned under the pending lock, so at most one job runs per URL.
        spawn([url, shared, app_tx, folder]() mutable {
            fetch_cover(std::move(url), std::move(shared), std::move(app_tx), std::move(folder));
        });
    }
}

void fetch_cover(std::string url, CoverShared shared, AppSender app_tx, std::string cache_folder) {
    const PendingRelease release{shared.pending, url};

    auto response = shared.client->get(url);
    if (!response) return;  // any status is fine: only the body counts
    const auto* data = reinterpret_cast<const uint8_t*>(response->body.data());
    auto decoded = decode_image_native(std::span<const uint8_t>(data, response->body.size()));
    response->body = std::string();
    if (!decoded) return;
    CoverImage image = scale_cover(*decoded);
    decoded = DecodedImage();

    (void)create_directories(cache_folder);
    const auto* pixels = reinterpret_cast<const char*>(image.rgba.data());
    (void)write_file(cover_cache_path(url, cache_folder), std::string_view(pixels, image.rgba.size()));
    store_cover(*shared.covers, url, image);
    app_tx.send(CoverLoaded{url, std::move(image)});
}

}  // namespace wavelark
