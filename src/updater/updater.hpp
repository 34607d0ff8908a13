#pragma once
#include <optional>
#include <string>

#include "main/app_message.hpp"
#include "main/job_env.hpp"
#include "updater/update_install.hpp"  // default_update_url

namespace wavelark {

// Background jobs; each sends exactly one message (UpdateChecked, UpdateInstalled).
void update_check_job(AppSender app_tx, JobEnv env);
void install_update_job(std::string download_url, AppSender app_tx, JobEnv env);

}  // namespace wavelark
