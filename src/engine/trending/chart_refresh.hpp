#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/trending/trending_store.hpp"
#include "platform/os/rw_lock.hpp"
#include "platform/os/sink.hpp"
#include "records/job_env.hpp"
#include "records/track.hpp"

namespace wavelark {

// The two charts the feeds give.
enum class ChartRegion : uint8_t { Vietnam, Global };

// A refreshed chart of one region.
struct ChartLoaded {
    std::vector<Track> tracks;
    ChartRegion region;
};

// Background job, once per run: refreshes both charts from the feeds, rewrites the cache file and
// sends at most one ChartLoaded.
void refresh_trending(std::shared_ptr<RwLock<TrendingStore>> store, Sink<ChartLoaded> sink, JobEnv env);

}  // namespace wavelark
