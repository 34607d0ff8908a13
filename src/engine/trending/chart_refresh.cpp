#include "engine/trending/chart_refresh.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/trending/itunes_feed.hpp"
#include "platform/os/files.hpp"
#include "platform/net/http.hpp"
#include "platform/os/log.hpp"
#include "platform/formats/utc_time.hpp"

namespace wavelark {
namespace {

using ChartResult = Result<std::vector<TrendingTrack>>;

// Replaces the list with a non-empty result; returns whether the store changed.
bool apply_result(ChartResult& result, std::vector<TrendingTrack>& list, const char* success_label,
                  const char* error_label) {
    if (!result) {
        log_line(std::string("[Trending] ") + error_label + " fetch error (falling back to cache): " +
                 result.error().message);
        return false;
    }
    if (result->empty()) return false;
    log_line("[Trending] Successfully loaded " + std::to_string(result->size()) + " " + success_label +
             " Top 50 tracks");
    list = std::move(*result);
    return true;
}

}  // namespace

void refresh_trending(std::shared_ptr<RwLock<TrendingStore>> store, Sink<ChartLoaded> sink, JobEnv env) {
    log_line("[Trending] Refreshing trending Top 50 tracks via HTTP/1.1...");
    const Settings& settings = *env.settings;
    {
        const HttpClient client(http_client_config(settings.chart_http, env.cancel));

        const std::string vn_url = settings.itunes_rss_base + std::string(kVietnamFeedPath);
        const std::string global_url = settings.itunes_rss_base + std::string(kGlobalFeedPath);

        // The two feeds are fetched side by side; neither result cancels the other. The second
        // fetch's thread is joined on every way out of this scope, so the job never ends before it.
        std::optional<ChartResult> global;
        std::optional<std::jthread> global_thread;
        try {
            global_thread.emplace([&] { global = fetch_chart(client, global_url, "global"); });
        } catch (const std::system_error&) {
            global_thread.reset();
        }
        ChartResult vietnam = fetch_chart(client, vn_url, "vn");
        if (global_thread) {
            global_thread->join();
        } else {
            global = fetch_chart(client, global_url, "global");
        }
        if (env.cancel && env.cancel->cancelled()) return;

        auto guard = store->write();
        bool changed = apply_result(vietnam, guard->vietnam, "Vietnam", "VN");
        changed = apply_result(*global, guard->global, "Global", "Global") || changed;
        if (changed) {
            guard->last_updated = utc_now();
            const std::string text = write_trending_store(*guard);
            if (const std::string folder = parent_folder(settings.chart_cache_file); !folder.empty())
                (void)create_directories(folder);
            // A temporary file renamed into place: an interrupted write keeps the previous charts.
            (void)write_file_atomic(settings.chart_cache_file, text);
        }
    }

    auto guard = store->read();
    if (!guard->vietnam.empty()) sink.send(ChartLoaded{chart_entries_to_tracks(guard->vietnam), ChartRegion::Vietnam});
}

}  // namespace wavelark
