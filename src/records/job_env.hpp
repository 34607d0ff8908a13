#pragma once
// What every background job needs besides its own arguments: the settings and the runtime's cancel
// token (HTTP transfers and child waits end promptly once it is set).
#include <memory>

#include "platform/cancel_token.hpp"
#include "platform/settings.hpp"

namespace wavelark {

struct JobEnv {
    std::shared_ptr<const Settings> settings;
    std::shared_ptr<const CancelToken> cancel;
};

}  // namespace wavelark
