#pragma once
// Asking the update server whether a newer version exists.
#include <optional>

#include "platform/cancel_token.hpp"
#include "platform/settings.hpp"
#include "records/update_info.hpp"

namespace wavelark {

// Asks the two catalog sources in turn through curl (up to 8 s each); none when neither lists the
// application. Blocks: run it on the blocking pool.
std::optional<UpdateInfo> check_update(const Settings& settings, const CancelToken* cancel = nullptr);

}  // namespace wavelark
