#pragma once
// Full-length streams for a track that Tidal cannot stream: the searching sources in their order
// (InnerTube, the Invidious instances, yt-dlp as start-up lists them), with an in-memory cache of
// results for three hours. To the stream job the whole is one source.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/stream_chain/stream_source.hpp"
#include "platform/os/clock.hpp"
#include "platform/os/rw_lock.hpp"

namespace wavelark {

struct CachedStream {
    std::string url;
    std::chrono::steady_clock::time_point resolved_at;
};

using StreamCache = std::unordered_map<std::string, CachedStream>;

inline constexpr std::chrono::seconds kStreamCacheLifetime{10800};

// Answers from the cache when it can; else the first address of its sources, which is kept under
// the request's cache key. Only exhaustion is logged here; each source writes its own lines.
struct StreamResolver final : StreamSource {
    std::shared_ptr<RwLock<StreamCache>> cache;
    StreamSources sources;
    std::shared_ptr<MonotonicClock> clock;  // the entries' age

    std::optional<std::string> find_stream(const StreamRequest& request) const override;
};

std::shared_ptr<StreamResolver> make_stream_resolver(StreamSources sources, std::shared_ptr<MonotonicClock> clock);

// True while an entry stored at `resolved_at` may still answer at `now`.
bool cache_entry_fresh(std::chrono::steady_clock::time_point resolved_at, std::chrono::steady_clock::time_point now);

// The resolve of a track known by its title and artist alone. Never fails: none when every source
// came up empty.
std::optional<std::string> resolve_stream(const StreamResolver& resolver, const std::string& title,
                                          const std::string& artist);

}  // namespace wavelark
