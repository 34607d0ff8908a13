// Interim resolver: the music-sources issue completes the lookups.
#include "engine/stream_resolver/stream_resolver.hpp"

namespace wavelark {

std::shared_ptr<StreamResolver> make_stream_resolver(const JobEnv& env) {
    auto resolver = std::make_shared<StreamResolver>();
    resolver->env = env;
    resolver->cache = std::make_shared<RwLock<std::unordered_map<std::string, CachedStream>>>();
    HttpClientConfig config;
    config.user_agent = "Mozilla/5.0 (Linux; Android 10; Mobile) AppleWebKit/537.36";
    config.timeout = std::chrono::seconds(8);
    config.cancel = env.cancel;
    resolver->client = std::make_unique<HttpClient>(config);
    return resolver;
}

std::optional<std::string> resolve_stream(const StreamResolver&, const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace wavelark
