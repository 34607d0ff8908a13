#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/cover_art/cover_retry.hpp"
#include "engine/cover_art/pending_covers.hpp"
#include "platform/os/cancel_token.hpp"
#include "platform/os/clock.hpp"
#include "platform/net/http.hpp"
#include "platform/os/rw_lock.hpp"
#include "platform/os/sink.hpp"
#include "records/cover_image.hpp"
#include "records/job_env.hpp"
#include "records/track.hpp"

namespace wavelark {

struct CoverShared {
    std::shared_ptr<RwLock<CoverMap>> covers;
    std::shared_ptr<PendingCovers> pending;
    std::shared_ptr<HttpClient> client;
    // Read by the cover step and when a download fails.
    std::shared_ptr<MonotonicClock> clock;
};

// A downloaded cover, decoded and scaled.
struct CoverLoaded {
    std::string url;
    CoverImage image;
};

// The one client of all cover downloads: fixed user agent, 10 s per request, HTTP/1.1.
std::shared_ptr<HttpClient> make_cover_client(const JobEnv& env);

// Frame step: loads the covers of page `page` of the list (`per_page` entries a page) from disk or
// starts their downloads through `spawn`. A cover that waits after a failed download is neither
// probed on disk nor downloaded.
void request_visible_covers(std::span<const Track> list, size_t page, size_t per_page, const CoverShared& shared,
                            const Sink<CoverLoaded>& sink, const JobEnv& env,
                            const std::function<void(std::function<void()>)>& spawn);

// Download job: fetches, decodes and scales one cover, writes its cache file under `cache_folder`,
// inserts it into the map and sends CoverLoaded. Always leaves the pending set, failed or not;
// failures are silent, and make the URL wait before it is tried again. Once `cancel` is set the
// decode stops at its next row, and the cover is neither kept nor sent.
void fetch_cover(std::string url, CoverShared shared, Sink<CoverLoaded> sink, std::string cache_folder,
                 std::shared_ptr<const CancelToken> cancel = nullptr);

}  // namespace wavelark
