#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/cover_art/cover_image.hpp"
#include "main/app_message.hpp"
#include "main/app_state.hpp"
#include "main/job_env.hpp"
#include "platform/http.hpp"

namespace wavelark {

struct CoverShared {
    std::shared_ptr<CoverMap> covers;
    std::shared_ptr<PendingCovers> pending;
    std::shared_ptr<HttpClient> client;
};

std::shared_ptr<HttpClient> make_cover_client(const JobEnv& env);

// Frame step: loads the visible page's covers from disk or starts their downloads through `spawn`.
void request_visible_covers(const AppState& state, size_t per_page, const CoverShared& shared, const AppSender& app_tx,
                            const JobEnv& env, const std::function<void(std::function<void()>)>& spawn);

}  // namespace wavelark
