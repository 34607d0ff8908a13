#pragma once
// Finds a full-length audio stream for a track that Tidal cannot stream: InnerTube, then the
// Invidious instances, then yt-dlp, with an in-memory cache of results for three hours.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/http.hpp"
#include "platform/rw_lock.hpp"
#include "records/job_env.hpp"

namespace wavelark {

struct CachedStream {
    std::string url;
    std::chrono::steady_clock::time_point resolved_at;
};

using StreamCache = std::unordered_map<std::string, CachedStream>;

inline constexpr std::chrono::seconds kStreamCacheLifetime{10800};

struct StreamResolver {
    JobEnv env;
    std::shared_ptr<RwLock<StreamCache>> cache;
    std::unique_ptr<HttpClient> client;  // used by the Invidious step only
};

std::shared_ptr<StreamResolver> make_stream_resolver(const JobEnv& env);

// True while an entry stored at `resolved_at` may still answer at `now`.
bool cache_entry_fresh(std::chrono::steady_clock::time_point resolved_at, std::chrono::steady_clock::time_point now);

// Never fails: none when every source came up empty.
std::optional<std::string> resolve_stream(const StreamResolver& resolver, const std::string& title,
                                          const std::string& artist);

}  // namespace wavelark
