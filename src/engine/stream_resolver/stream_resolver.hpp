#pragma once
// Finds a full-length audio stream for a track that Tidal cannot stream, with a cache of results.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "main/job_env.hpp"
#include "platform/http.hpp"
#include "platform/rw_lock.hpp"

namespace wavelark {

struct CachedStream {
    std::string url;
    std::chrono::steady_clock::time_point resolved_at;
};

struct StreamResolver {
    JobEnv env;
    std::shared_ptr<RwLock<std::unordered_map<std::string, CachedStream>>> cache;
    std::unique_ptr<HttpClient> client;
};

std::shared_ptr<StreamResolver> make_stream_resolver(const JobEnv& env);

std::optional<std::string> resolve_stream(const StreamResolver& resolver, const std::string& title,
                                          const std::string& artist);

}  // namespace wavelark
