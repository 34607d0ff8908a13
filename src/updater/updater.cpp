#include "updater/updater.hpp"

#include "updater/update_check.hpp"
#include "updater/update_install.hpp"

namespace wavelark {

// Each job runs on a thread of its own, so the blocking work runs here directly. These are the jobs'
// boundaries: a failure that escapes the work still ends in the job's one answer, reported like an
// unreachable server or as the install's error text.
void update_check_job(Sink<UpdateChecked> sink, JobEnv env) {
    auto checked =
        catch_at_job_boundary([&] { return check_update(*env.settings, env.cancel.get(), *env.tools); });
    sink.send(UpdateChecked{checked ? std::move(*checked) : std::nullopt});
}

void install_update_job(std::string download_url, Sink<UpdateInstalled> sink, JobEnv env) {
    auto installed =
        catch_at_job_boundary([&] { return install_update(download_url, *env.settings, env.cancel.get(), *env.tools); });
    sink.send(installed ? UpdateInstalled{true, std::move(*installed)}
                        : UpdateInstalled{false, std::move(installed.error().message)});
}

}  // namespace wavelark
