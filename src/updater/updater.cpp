#include "updater/updater.hpp"

#include <exception>

#include "updater/update_check.hpp"
#include "updater/update_install.hpp"

namespace wavelark {

// Jobs already run on a thread of the blocking pool, so the blocking work runs here directly; a
// failure that escapes it is reported like an unreachable server or as the install's error text.
void update_check_job(Sink<UpdateChecked> sink, JobEnv env) {
    std::optional<UpdateInfo> info;
    try {
        info = check_update(*env.settings, env.cancel.get(), *env.tools);
    } catch (...) {
        info.reset();
    }
    sink.send(UpdateChecked{std::move(info)});
}

void install_update_job(std::string download_url, Sink<UpdateInstalled> sink, JobEnv env) {
    UpdateInstalled message{false, {}};
    try {
        auto result = install_update(download_url, *env.settings, env.cancel.get());
        message.success = result.has_value();
        message.text = result ? std::move(*result) : std::move(result.error().message);
    } catch (const std::exception& error) {
        message.text = error.what();
    } catch (...) {
        message.text = "unknown failure";
    }
    sink.send(std::move(message));
}

}  // namespace wavelark
