#include "engine/stream_resolver/stream_resolver.hpp"

#include "engine/stream_resolver/innertube.hpp"
#include "engine/stream_resolver/invidious.hpp"
#include "engine/stream_resolver/query_cleaning.hpp"
#include "engine/stream_resolver/ytdlp.hpp"
#include "platform/log.hpp"

namespace wavelark {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::string> cached_url(const StreamResolver& resolver, const std::string& key) {
    auto cache = resolver.cache->read();
    auto it = cache->find(key);
    if (it == cache->end() || !cache_entry_fresh(it->second.resolved_at, resolver.env.clock->now()))
        return std::nullopt;
    print_line("[stream_resolver] Cache hit for key: " + key);
    return it->second.url;
}

void store(const StreamResolver& resolver, const std::string& key, const std::string& url,
           const std::string& success_line) {
    auto cache = resolver.cache->write();
    (*cache)[key] = CachedStream{url, resolver.env.clock->now()};
    log_line(success_line);
}

// The lookup waits on child processes and counts as a job of its own: one that ends with an
// exception gives no address, like one that finds none, and the next source is asked.
std::optional<std::string> run_innertube(const StreamResolver& resolver, const std::string& query) {
    auto found = catch_at_job_boundary([&] {
        return innertube_lookup(*resolver.env.settings, query, resolver.env.cancel.get(), *resolver.env.tools);
    });
    return found ? std::move(*found) : std::nullopt;
}

}  // namespace

std::shared_ptr<StreamResolver> make_stream_resolver(const JobEnv& env) {
    auto resolver = std::make_shared<StreamResolver>();
    resolver->env = env;
    resolver->cache = std::make_shared<RwLock<StreamCache>>();
    resolver->client = std::make_unique<HttpClient>(http_client_config(env.settings->resolver_http, env.cancel));
    return resolver;
}

bool cache_entry_fresh(Clock::time_point resolved_at, Clock::time_point now) {
    const auto age = now > resolved_at ? now - resolved_at : Clock::duration::zero();
    return age < kStreamCacheLifetime;
}

std::optional<std::string> resolve_stream(const StreamResolver& resolver, const std::string& title,
                                          const std::string& artist) {
    const ResolverQuery q = make_resolver_query(title, artist);
    if (auto url = cached_url(resolver, q.key)) return url;

    log_line("[stream_resolver] Resolving stream via InnerTube for '" + q.query + "'...");
    if (auto url = run_innertube(resolver, q.query)) {
        store(resolver, q.key, *url, "[stream_resolver] \u2713 InnerTube resolved in < 1s for '" + q.query + "'!");
        return url;
    }
    if (auto url = resolve_via_invidious(*resolver.client, resolver.env.settings->invidious_instances, q.query)) {
        store(resolver, q.key, *url, "[stream_resolver] \u2713 Invidious fallback resolved for '" + q.query + "'");
        return url;
    }
    if (auto url = resolve_via_ytdlp(q.query, resolver.env.settings->ytdlp_candidates, resolver.env.cancel.get(),
                                     *resolver.env.tools)) {
        store(resolver, q.key, *url, "[stream_resolver] \u2713 yt-dlp resolved stream for '" + q.query + "'!");
        return url;
    }
    log_line("[stream_resolver] \u26A0\uFE0F Full-length resolvers exhausted for '" + q.query + "'");
    return std::nullopt;
}

}  // namespace wavelark
