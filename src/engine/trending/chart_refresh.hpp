#pragma once
#include <memory>

#include "engine/trending/trending_store.hpp"
#include "main/app_message.hpp"
#include "main/job_env.hpp"
#include "platform/rw_lock.hpp"

namespace wavelark {

// Background job, once per run: refreshes both charts from the feeds, rewrites the cache file and
// sends at most one ChartLoaded.
void refresh_trending(std::shared_ptr<RwLock<TrendingStore>> store, AppSender app_tx, JobEnv env);

}  // namespace wavelark
