// Interim chart refresh: the chart issue completes the feeds.
#include "engine/trending/chart_refresh.hpp"

namespace wavelark {

void refresh_trending(std::shared_ptr<RwLock<TrendingStore>>, AppSender, JobEnv) {}

}  // namespace wavelark
