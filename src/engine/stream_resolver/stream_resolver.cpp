/*
 * StreamResolver is a caching stream source. find_stream first reads the shared cache under a read
 * lock; on a miss or a stale entry it asks its sources in order and stores the address under a
 * write lock, stamped with the clock's current time. An entry is fresh while its age is under
 * kStreamCacheLifetime. Failures are not cached, so the next request asks the sources again.
 */
#include "engine/stream_resolver/stream_resolver.hpp"

#include <utility>

#include "platform/os/log.hpp"

namespace wavelark {
namespace {

std::optional<std::string> cached_url(const RwLock<StreamCache>& cache, const std::string& key,
                                      MonotonicClock::Instant now) {
    // The read guard lives until return, so the url is copied into the optional while the lock is
    // still held.
    auto entries = cache.read();
    auto it = entries->find(key);
    if (it == entries->end() || !cache_entry_fresh(it->second.resolved_at, now)) return std::nullopt;
    print_line("[stream_resolver] Cache hit for key: " + key);
    return it->second.url;
}

void store(RwLock<StreamCache>& cache, const std::string& key, const std::string& url, MonotonicClock::Instant now) {
    (*cache.write())[key] = CachedStream{url, now};
}

}  // namespace

std::optional<std::string> StreamResolver::find_stream(const StreamRequest& request) const {
    const ResolverQuery& search = request.search;
    // Two concurrent misses for one key both ask the sources, and the later store overwrites the
    // earlier one.
    if (auto url = cached_url(*cache, search.key, clock->now())) return url;
    if (auto url = wavelark::find_stream(sources, request)) {
        store(*cache, search.key, *url, clock->now());
        return url;
    }
    log_line("[stream_resolver] \u26A0\uFE0F Full-length resolvers exhausted for '" + search.query + "'");
    return std::nullopt;
}

std::shared_ptr<StreamResolver> make_stream_resolver(StreamSources sources, std::shared_ptr<MonotonicClock> clock) {
    auto resolver = std::make_shared<StreamResolver>();
    resolver->cache = std::make_shared<RwLock<StreamCache>>();
    resolver->sources = std::move(sources);
    resolver->clock = std::move(clock);
    return resolver;
}

bool cache_entry_fresh(MonotonicClock::Instant resolved_at, MonotonicClock::Instant now) {
    // A now earlier than resolved_at counts as age zero, keeping the entry fresh. For example, an
    // age of 10799 s is fresh and an age of 10800 s is not.
    const auto age = now > resolved_at ? now - resolved_at : MonotonicClock::Duration::zero();
    return age < kStreamCacheLifetime;
}

std::optional<std::string> resolve_stream(const StreamResolver& resolver, const std::string& title,
                                          const std::string& artist) {
    // Only title and artist are set, and the local track lives until find_stream returns, which
    // the request's reference to it needs.
    Track track;
    track.title = title;
    track.artist = artist;
    return resolver.find_stream(make_stream_request(track));
}

}  // namespace wavelark
