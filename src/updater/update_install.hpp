#pragma once
// Downloading the update archive and installing it over the application's folder.
#include <optional>
#include <string>

#include "platform/os/cancel_token.hpp"
#include "platform/os/result.hpp"
#include "platform/os/settings.hpp"
#include "platform/os/tool_runner.hpp"
#include "updater/install_step.hpp"

namespace wavelark {

inline constexpr const char* kUpdateSuccessText = "Cập nhật thành công! Đang khởi động lại...";
// Anything smaller is an error page or a broken download, not an update archive.
inline constexpr long long kMinUpdateArchiveBytes = 50000;

// The given archive URL, or the server's default download URL when none is given.
std::string default_update_url(const std::optional<std::string>& url, const Settings& settings);

// Downloads the archive with curl (up to 120 s) and unpacks it into the install folder; curl and the
// chmod shell are started through `tools`. The value is the success text; the error carries the
// text shown on the update page. Blocks for as long as the download and the extraction take: call
// it from a background job, never from the main task. The watcher is told of each step that
// changes the card (install_step.hpp).
Result<std::string> install_update(const std::string& url, const Settings& settings,
                                   const CancelToken* cancel, ToolRunner& tools,
                                   const InstallStepWatcher& watcher = {});

// The shell command that makes the installed programs and the launch script executable.
std::string make_executable_command(const std::string& install_dir);

}  // namespace wavelark
