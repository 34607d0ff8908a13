/*
 * Tries each catalog URL from the settings in turn, running curl through the tool runner, and
 * keeps the first that yields update information, logging the outcome.
 */
#include "updater/update_check.hpp"

#include <chrono>
#include <string>

#include "platform/os/log.hpp"
#include "platform/os/process.hpp"
#include "platform/os/tool_runner.hpp"
#include "updater/catalog.hpp"
#include "updater/curl_command.hpp"

namespace wavelark {
namespace {

// curl ends itself after 8 s; this only guards against a curl that does not.
constexpr std::chrono::seconds kCurlGuard{20};
// The catalog is a small JSON document; a larger answer is not a catalog.
constexpr size_t kMaxCatalogBytes = 8u << 20;

std::optional<UpdateInfo> ask_source(ToolRunner& tools, const std::string& url, const Settings& settings,
                                     const CancelToken* cancel) {
    auto run = tools.run(catalog_curl_command(url), RunLimits{kCurlGuard, cancel, kMaxCatalogBytes});
    // A run that fails, times out, overflows its output cap, exits non-zero or prints nothing
    // counts as no answer from this source, so the loop moves on to the next URL.
    if (!run || run->timed_out || run->too_large || !exited_successfully(run->status) || run->out.empty()) return std::nullopt;
    // A catalog that yields none here also sends the loop on to the next URL.
    return update_info_from_catalog(run->out, settings);
}

}  // namespace

std::optional<UpdateInfo> check_update(const Settings& settings, const CancelToken* cancel, ToolRunner& tools) {
    log_line("[Updater] Checking update for '" + std::string(kAppId) + "' (current: v" + std::string(kAppVersion) +
             ")...");
    std::optional<UpdateInfo> info;
    for (const std::string& url : update_catalog_urls(settings)) {
        info = ask_source(tools, url, settings, cancel);
        if (info) break;
    }
    // Reached both when no URL answered and when the list of URLs is empty.
    if (!info) {
        log_line("[Updater] Unable to reach update server or app not found in catalog.");
        return std::nullopt;
    }
    log_line("[Updater] Found app '" + std::string(kAppId) + "': remote=v" + info->latest_version + ", local=v" +
             info->current_version + ", has_update=" + (info->has_update ? "true" : "false"));
    return info;
}

}  // namespace wavelark
