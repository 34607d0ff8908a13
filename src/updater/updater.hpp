#pragma once
#include <optional>
#include <string>

#include "platform/os/sink.hpp"
#include "records/job_env.hpp"
#include "records/update_info.hpp"
#include "updater/update_install.hpp"  // default_update_url

namespace wavelark {

// The answer of one update check; none when the server could not be asked or gave no usable answer.
struct UpdateChecked {
    std::optional<UpdateInfo> info;
};
struct UpdateInstalled {
    bool success;
    std::string text;  // the success text or the error text
};

// Background jobs; each sends exactly one result.
void update_check_job(Sink<UpdateChecked> sink, JobEnv env);
void install_update_job(std::string download_url, Sink<UpdateInstalled> sink, JobEnv env);

}  // namespace wavelark
