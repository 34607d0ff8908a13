#include "updater/staged_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ranges>
#include <system_error>
#include <utility>

#include "platform/os/files.hpp"

namespace wavelark {
namespace {

std::string inside(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder == "/" ? "/" + name : folder + "/" + name;
}

std::string last_component(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

StagedInstall::StagedInstall(std::string install_dir, InstallStepWatcher watcher)
    : root_(std::move(install_dir)), watcher_(std::move(watcher)) {}

StagedInstall::~StagedInstall() {
    if (committed_) return;
    for (const auto& staging : stagings_) {
        std::error_code ignored;
        std::filesystem::remove_all(inside(staging.folder, staging.name), ignored);
    }
}

std::string StagedInstall::staged_path(const std::string& path) const {
    for (std::string at = path; !at.empty() && at != root_; at = parent_folder(at)) {
        if (auto it = staged_at_.find(at); it != staged_at_.end()) return it->second + path.substr(at.size());
        if (at == "/") break;
    }
    return path;
}

std::string StagedInstall::relative(const std::string& path) const {
    const std::string below = std::filesystem::path(path).lexically_relative(root_).string();
    return below == "." ? std::string() : below;
}

Result<StagedInstall::Staging*> StagedInstall::staging_for(const std::string& folder) {
    if (auto it = staging_of_folder_.find(folder); it != staging_of_folder_.end()) return &stagings_[it->second];
    auto made = create_staging_entry(
        [&](const std::string& name) { return ::mkdir(inside(folder, name).c_str(), 0700); });
    if (!made) return std::unexpected(made.error());
    staging_of_folder_[folder] = stagings_.size();
    stagings_.push_back({folder, made->name, {}});
    folders_to_sync_.insert(folder);
    folders_to_sync_.insert(inside(folder, made->name));
    return &stagings_.back();
}

Result<> StagedInstall::make_folder(const std::string& path) {
    std::string where = staged_path(path);
    Staging* staging = nullptr;
    if (where == path) {  // its parent exists: it goes to the top of that folder's staging
        auto found = staging_for(parent_folder(path));
        if (!found) return std::unexpected(found.error());
        staging = *found;
        where = inside(inside(staging->folder, staging->name), last_component(path));
    }
    if (::mkdir(where.c_str(), 0777) != 0) return fail(ErrorKind::Io, errno_text(errno));
    if (staging != nullptr) {
        staging->entries.push_back(last_component(path));
        staged_at_[path] = where;
    }
    folders_to_sync_.insert(where);
    return {};
}

Result<> StagedInstall::create_folders(const std::string& path) {
    std::vector<std::string> missing;
    for (std::string at = path; !at.empty() && at != "/"; at = parent_folder(at)) {
        if (files_.contains(at)) return fail(ErrorKind::Io, errno_text(at == path ? EEXIST : ENOTDIR));
        struct stat st {};
        if (::stat(staged_path(at).c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail(ErrorKind::Io, errno_text(at == path ? EEXIST : ENOTDIR));
            break;
        }
        if (errno != ENOENT) return fail(ErrorKind::Io, errno_text(errno));
        // Staging needs the install folder itself; the install makes it before anything else.
        if (at == root_) return fail(ErrorKind::Io, errno_text(ENOENT));
        missing.push_back(at);
    }
    for (const auto& folder : missing | std::views::reverse) {
        if (auto made = make_folder(folder); !made) return made;
    }
    return {};
}

Result<int> StagedInstall::create_file(const std::string& target) {
    std::string where = staged_path(target);
    // A file is never renamed over a folder.
    struct stat st {};
    if (::lstat(where.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(ErrorKind::Io, errno_text(EISDIR));
    Staging* staging = nullptr;
    if (where == target) {  // beside files of the old install: at the top of its folder's staging
        auto found = staging_for(parent_folder(target));
        if (!found) return std::unexpected(found.error());
        staging = *found;
        where = inside(inside(staging->folder, staging->name), last_component(target));
    }
    // A later entry of the same name replaces the earlier one.
    if (files_.contains(target)) ::unlink(where.c_str());
    const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
    if (staging != nullptr) {
        staging->entries.push_back(last_component(target));
        staged_at_[target] = where;
    }
    files_.insert(target);
    return fd;
}

void StagedInstall::set_folder_mode_on_commit(const std::string& path, unsigned mode) {
    folder_modes_.push_back({path, mode});
}

Result<> StagedInstall::commit() {
    // The staged entries' names last through a power cut before the journal names them (their data
    // was synced as each was written).
    for (const auto& folder : folders_to_sync_) {
        if (auto synced = sync_folder(folder); !synced) return fail(ErrorKind::Io, folder + ": " + synced.error().message);
    }
    InstallJournal journal;
    for (const auto& staging : stagings_) {
        for (const auto& entry : staging.entries) journal.renames.push_back({relative(staging.folder), staging.name, entry});
    }
    for (const auto& folder : folder_modes_) journal.folder_modes.push_back({relative(folder.folder), folder.mode});
    if (auto written = write_journal(root_, journal); !written)
        return fail(ErrorKind::Io, inside(root_, kJournalName) + ": " + written.error().message);
    committed_ = true;
    if (watcher_) watcher_(InstallStep::JournalWritten);
    auto applied = apply_journal(root_, journal, watcher_);
    if (!applied) return std::unexpected(applied.error());
    return {};
}

}  // namespace wavelark
