#pragma once
// What the cover jobs share besides the cover map: the downloads running, the waits after failed
// downloads, and the decode slots.
#include <cstddef>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>

#include "engine/cover_art/cover_retry.hpp"

namespace wavelark {

// Decodes the cover jobs may run at once: a page of downloads never decodes eight large images
// side by side.
inline constexpr std::ptrdiff_t kCoverDecodesInFlight = 2;

// Cover URLs whose download job is running, those that wait after a failed download, and the
// decode slots the jobs share.
struct PendingCovers {
    std::mutex mutex;
    std::set<std::string> urls;
    CoverRetries retries;
    std::counting_semaphore<kCoverDecodesInFlight> decode_slots{kCoverDecodesInFlight};
};

}  // namespace wavelark
