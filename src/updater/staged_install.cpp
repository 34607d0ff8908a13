#include "updater/staged_install.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ranges>

#include "platform/os/files.hpp"

namespace wavelark {
namespace {

// Eight random hex digits; a clash with an existing name only means another try.
std::string random_suffix() {
    uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

}  // namespace

StagedInstall::~StagedInstall() {
    if (committed_) return;
    for (const auto& file : files_) ::unlink(file.temp.c_str());
    // Children before parents; a folder that is not empty (something else was put there) stays.
    for (const auto& folder : created_folders_ | std::views::reverse) ::rmdir(folder.c_str());
}

Result<> StagedInstall::create_folders(const std::string& path) {
    std::vector<std::string> missing;
    for (std::string at = path; !at.empty() && at != "/"; at = parent_folder(at)) {
        if (targets_.contains(at)) return fail(ErrorKind::Io, errno_text(at == path ? EEXIST : ENOTDIR));
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail(ErrorKind::Io, errno_text(at == path ? EEXIST : ENOTDIR));
            break;
        }
        if (errno != ENOENT) return fail(ErrorKind::Io, errno_text(errno));
        missing.push_back(at);
    }
    for (const auto& folder : missing | std::views::reverse) {
        if (::mkdir(folder.c_str(), 0777) != 0) return fail(ErrorKind::Io, errno_text(errno));
        created_folders_.push_back(folder);
    }
    return {};
}

Result<int> StagedInstall::create_temp_file(const std::string& folder, const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = (folder.empty() ? std::string(".") : folder) + "/.wl-update-" + random_suffix();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            files_.push_back({std::move(temp), target});
            targets_.insert(target);
            return fd;
        }
        if (errno != EEXIST) return fail(ErrorKind::Io, errno_text(errno));
    }
    return fail(ErrorKind::Io, errno_text(EEXIST));
}

void StagedInstall::set_folder_mode_on_commit(const std::string& path, unsigned mode) {
    folder_modes_.push_back({path, mode});
}

Result<> StagedInstall::commit() {
    for (size_t i = 0; i < files_.size(); ++i) {
        if (::rename(files_[i].temp.c_str(), files_[i].target.c_str()) != 0) {
            const int error = errno;
            // What is in place stays; only the files not yet renamed are removed.
            files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(i));
            created_folders_.clear();
            return fail(ErrorKind::Io, files_.front().target + ": " + errno_text(error));
        }
    }
    committed_ = true;
    for (const auto& folder : folder_modes_) ::chmod(folder.path.c_str(), static_cast<mode_t>(folder.mode));
    return {};
}

}  // namespace wavelark
