// Interim updater: the updater issue completes the check and the install.
#include "updater/updater.hpp"

namespace wavelark {

void update_check_job(AppSender app_tx, JobEnv) { app_tx.send(UpdateChecked{std::nullopt}); }
void install_update_job(std::string, AppSender app_tx, JobEnv) { app_tx.send(UpdateInstalled{false, "not available"}); }

}  // namespace wavelark
