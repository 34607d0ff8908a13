#pragma once
#include <string>

#include "ui/app_state.hpp"

namespace wavelark {

// The update page's status line for the state's update progress, with the update server's base
// URL; empty when there is none to show.
std::string update_status_text(const AppState& state, const std::string& server_base);

}  // namespace wavelark
