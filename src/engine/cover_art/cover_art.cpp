#include "engine/cover_art/cover_art.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "engine/cover_art/cover_cache.hpp"
#include "engine/cover_art/cover_scale.hpp"
#include "platform/os/files.hpp"
#include "platform/formats/image_codec.hpp"

namespace wavelark {
namespace {

// The largest artwork the stores publish, 3000x3000 with 8-bit RGBA, is the most a 240x240 cover
// is ever decoded from; larger images are refused from their header.
constexpr uint64_t kMaxCoverDecodedBytes = 3000ull * 3000 * 4;

// The cache file's bytes when it holds exactly one cover. Larger files are not read at all.
std::optional<std::string> read_cache_file(const std::string& path) {
    auto data = read_file(path, kCoverBytes);
    if (!data || data->size() != kCoverBytes) return std::nullopt;
    return std::move(*data);
}

// Removes the URL from the pending set however the job ends. A job that ends without its cover
// makes the URL wait before the next try.
struct PendingRelease {
    const CoverShared& shared;
    const std::string& url;
    bool loaded = false;
    ~PendingRelease() {
        std::lock_guard lock(shared.pending->mutex);
        shared.pending->urls.erase(url);
        if (loaded) {
            note_cover_loaded(shared.pending->retries, url);
        } else {
            note_cover_failed(shared.pending->retries, url, shared.clock->now());
        }
    }
};

// Holds one of the shared decode slots for its lifetime.
class DecodeSlot {
public:
    explicit DecodeSlot(std::counting_semaphore<kCoverDecodesInFlight>& slots) : slots_(slots) { slots_.acquire(); }
    ~DecodeSlot() { slots_.release(); }
    DecodeSlot(const DecodeSlot&) = delete;
    DecodeSlot& operator=(const DecodeSlot&) = delete;

private:
    std::counting_semaphore<kCoverDecodesInFlight>& slots_;
};

}  // namespace

std::shared_ptr<HttpClient> make_cover_client(const JobEnv& env) {
    return std::make_shared<HttpClient>(
        http_client_config(env.settings ? env.settings->cover_http : Settings{}.cover_http, env.cancel));
}

void request_visible_covers(std::span<const Track> list, size_t page, size_t per_page, const CoverShared& shared,
                            const Sink<CoverLoaded>& sink, const JobEnv& env,
                            const std::function<void(std::function<void()>)>& spawn) {
    const size_t start = page * per_page;
    const size_t end = std::min(start + per_page, list.size());
    if (start >= end) return;
    const std::string folder = env.settings ? env.settings->cover_cache_dir : std::string(kDefaultCoverCacheDir);
    const MonotonicClock::Instant now = shared.clock->now();

    for (size_t i = start; i < end; ++i) {
        const std::string& url = list[i].cover_url;
        if (url.empty()) continue;
        if (shared.covers->read()->images.contains(url)) continue;
        {
            std::lock_guard lock(shared.pending->mutex);
            if (cover_waiting(shared.pending->retries, url, now)) continue;
        }
        if (auto bytes = read_cache_file(cover_cache_path(url, folder))) {
            CoverImage image;
            image.rgba.assign(bytes->begin(), bytes->end());
            store_cover(*shared.covers->write(), url, std::move(image));
            continue;
        }
        std::lock_guard lock(shared.pending->mutex);
        if (shared.pending->urls.contains(url)) continue;
        shared.pending->urls.insert(url);
        // Spawned under the pending lock, so at most one job runs per URL.
        spawn([url, shared, sink, folder, cancel = env.cancel]() mutable {
            fetch_cover(std::move(url), std::move(shared), std::move(sink), std::move(folder), std::move(cancel));
        });
    }
}

void fetch_cover(std::string url, CoverShared shared, Sink<CoverLoaded> sink, std::string cache_folder,
                 std::shared_ptr<const CancelToken> cancel) {
    PendingRelease release{shared, url};

    auto response = shared.client->get(url);
    if (!response) return;  // any status is fine: only the body counts
    const auto* data = reinterpret_cast<const uint8_t*>(response->body.data());
    std::optional<CoverImage> scaled;
    {
        const DecodeSlot slot(shared.pending->decode_slots);  // the decoded image lives only inside it
        auto decoded = decode_image_native(std::span<const uint8_t>(data, response->body.size()), kMaxCoverDecodedBytes,
                                           cancel.get());
        if (decoded) scaled = scale_cover(*decoded);
    }
    response->body = std::string();
    if (!scaled) return;
    CoverImage image = std::move(*scaled);

    (void)create_directories(cache_folder);
    const auto* pixels = reinterpret_cast<const char*>(image.rgba.data());
    (void)write_file(cover_cache_path(url, cache_folder), std::string_view(pixels, image.rgba.size()));
    store_cover(*shared.covers->write(), url, image);
    release.loaded = true;
    sink.send(CoverLoaded{url, std::move(image)});
}

}  // namespace wavelark
