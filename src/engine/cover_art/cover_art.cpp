// Interim cover step: the cover-art issue completes the downloads and the disk cache.
#include "engine/cover_art/cover_art.hpp"

namespace wavelark {

std::shared_ptr<HttpClient> make_cover_client(const JobEnv& env) {
    HttpClientConfig config;
    config.cancel = env.cancel;
    return std::make_shared<HttpClient>(config);
}

void request_visible_covers(const AppState&, size_t, const CoverShared&, const AppSender&, const JobEnv&,
                            const std::function<void(std::function<void()>)>&) {}

}  // namespace wavelark
