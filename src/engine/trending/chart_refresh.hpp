#pragma once
#include <memory>
#include <vector>

#include "engine/trending/trending_store.hpp"
#include "platform/rw_lock.hpp"
#include "platform/sink.hpp"
#include "records/app_mode.hpp"
#include "records/job_env.hpp"
#include "records/track.hpp"

namespace wavelark {

// A refreshed chart for the list of the given tab.
struct ChartLoaded {
    std::vector<Track> tracks;
    BrowserTab tab;
};

// Background job, once per run: refreshes both charts from the feeds, rewrites the cache file and
// sends at most one ChartLoaded.
void refresh_trending(std::shared_ptr<RwLock<TrendingStore>> store, Sink<ChartLoaded> sink, JobEnv env);

}  // namespace wavelark
