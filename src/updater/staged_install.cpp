/*
 * Stages every new entry of an install under one locked staging folder, then hands the list of
 * renames to the install journal. Each path is resolved through staged_path: a path below a new
 * top entry lands inside that entry's staged copy, while a path whose parent already exists
 * becomes a new top entry, recorded in renames_ and staged_at_. commit must follow all creation,
 * since it syncs folders_to_sync_, writes the journal from renames_ and applies it.
 */
#include "updater/staged_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ranges>
#include <utility>

#include "platform/formats/text.hpp"
#include "platform/os/files.hpp"

namespace wavelark {
namespace {

// A starting instance of the program may sweep a staging folder in the instant before it is
// locked; another is made then.
constexpr int kStagingAttempts = 3;

// With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string last_component(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

StagedInstall::StagedInstall(std::string install_dir, InstallStepWatcher watcher)
    : root_(std::move(install_dir)), watcher_(std::move(watcher)) {}

StagedInstall::~StagedInstall() {
    if (!committed_ && staging_.valid()) (void)remove_tree_at(root_fd_.get(), staging_name_);
}

std::string StagedInstall::staged_path(const std::string& path) const {
    // Climbs from the path through its parents until one is a recorded top entry, then swaps that
    // prefix for its staged place: with "{root}/share" staged at "{root}/{staging}/share",
    // "{root}/share/x" maps to "{root}/{staging}/share/x". The climb stops at the install folder,
    // so any other path comes back unchanged.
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

Result<> StagedInstall::open_staging() {
    if (staging_.valid()) return {};
    root_fd_ = UniqueFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat root {};
    if (!root_fd_.valid() || ::fstat(root_fd_.get(), &root) != 0) return fail(ErrorKind::Io, errno_text(errno));
    root_device_ = root.st_dev;
    // Each attempt makes a new folder; a folder is kept only once lock_entry_at succeeds on it.
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
        // mkdtemp makes the folder with mode 0700 under a name that did not exist.
        std::string path = join_path(root_, std::string(kStagingPrefix) + "XXXXXX");
        if (::mkdtemp(path.data()) == nullptr) return fail(ErrorKind::Io, errno_text(errno));
        const std::string name = last_component(path);
        // O_NOFOLLOW refuses a link put at the name after mkdtemp. On failure, errno is saved
        // before unlinkat removes the empty folder, so the report gives the open's error.
        UniqueFd folder(::openat(root_fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid()) {
            const int error = errno;
            ::unlinkat(root_fd_.get(), name.c_str(), AT_REMOVEDIR);
            return fail(ErrorKind::Io, errno_text(error));
        }
        if (lock_entry_at(folder.get(), root_fd_.get(), name)) {
            staging_name_ = name;
            staging_ = std::move(folder);
            folders_to_sync_.insert(root_);
            folders_to_sync_.insert(path);
            return {};
        }
    }
    return fail(ErrorKind::Io, "staging folder removed while it was made");
}

Result<std::string> StagedInstall::copy_of_folder(const std::string& folder) {
    if (auto opened = open_staging(); !opened) return std::unexpected(opened.error());
    std::string copy = join_path(root_, staging_name_);
    // copy and original advance one component at a time: for "{root}/lib/x" it checks "{root}/lib"
    // and then "{root}/lib/x", making "{staging}/lib" and "{staging}/lib/x" where they are not
    // made yet.
    std::string original = root_;
    const std::string below = relative(folder);
    if (below.empty()) return copy;
    for (auto component : split_text(below, '/')) {
        copy = join_path(copy, std::string(component));
        original = join_path(original, std::string(component));
        if (folder_copies_.contains(original)) continue;
        struct stat st {};
        // lstat is used rather than stat, so a link standing where a folder is expected fails as
        // ENOTDIR instead of being followed.
        if (::lstat(original.c_str(), &st) != 0) return fail(ErrorKind::Io, errno_text(errno));
        if (!S_ISDIR(st.st_mode)) return fail(ErrorKind::Io, errno_text(ENOTDIR));
        // Every entry is renamed out of the one staging folder, which a folder on another file
        // system cannot take.
        if (st.st_dev != root_device_) return fail(ErrorKind::Io, errno_text(EXDEV));
        // These copies are never renamed themselves; only the top entries made inside them move
        // into the existing folders.
        if (::mkdir(copy.c_str(), 0700) != 0) return fail(ErrorKind::Io, errno_text(errno));
        folder_copies_.insert(original);
        folders_to_sync_.insert(copy);
    }
    return copy;
}

Result<std::string> StagedInstall::top_entry_place(const std::string& path) {
    auto copy = copy_of_folder(parent_folder(path));
    if (!copy) return std::unexpected(copy.error());
    return join_path(*copy, last_component(path));
}

void StagedInstall::record_top_entry(const std::string& path, std::string where) {
    renames_.push_back({relative(parent_folder(path)), last_component(path)});
    staged_at_[path] = std::move(where);
}

Result<> StagedInstall::make_folder(const std::string& path) {
    std::string where = staged_path(path);
    // staged_path returns the path unchanged only when no ancestor is a staged top entry, so this
    // folder needs a rename of its own.
    const bool top = where == path;  // its parent exists in the install
    if (top) {
        auto place = top_entry_place(path);
        if (!place) return std::unexpected(place.error());
        where = *place;
    }
    if (::mkdir(where.c_str(), 0777) != 0) return fail(ErrorKind::Io, errno_text(errno));
    if (top) record_top_entry(path, where);
    folders_to_sync_.insert(where);
    return {};
}

Result<> StagedInstall::create_folders(const std::string& path) {
    std::vector<std::string> missing;
    // Climbs until it finds a folder that exists, in staging or in the install, collecting the
    // missing ones on the way; they are then made top-down so that each parent exists before its
    // child.
    for (std::string at = path; !at.empty() && at != "/"; at = parent_folder(at)) {
        // A name where a staged file will go counts as taken before stat looks: the error is
        // EEXIST for the path itself and ENOTDIR for an ancestor.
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
    const bool top = where == target;  // beside entries of the old install
    if (top) {
        auto place = top_entry_place(target);
        if (!place) return std::unexpected(place.error());
        where = *place;
    }
    // A later entry of the same name replaces the earlier one.
    if (files_.contains(target)) ::unlink(where.c_str());
    const int fd = ::open(where.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
    if (top) record_top_entry(target, where);
    files_.insert(target);
    return fd;
}

void StagedInstall::set_folder_mode_on_commit(const std::string& path, unsigned mode) {
    folder_modes_.push_back({path, mode});
}

Result<> StagedInstall::commit() {
    if (auto opened = open_staging(); !opened) return fail(ErrorKind::Io, root_ + ": " + opened.error().message);
    // The staged entries' names last through a power cut before the journal names them (their data
    // was synced as each was written).
    for (const auto& folder : folders_to_sync_) {
        if (auto synced = sync_folder(folder); !synced) return fail(ErrorKind::Io, folder + ": " + synced.error().message);
    }
    // Folder by folder: each folder is opened once while its entries are renamed into it.
    std::ranges::stable_sort(renames_, {}, &StagedRename::folder);
    InstallJournal journal{staging_name_, renames_, {}};
    for (const auto& folder : folder_modes_) journal.folder_modes.push_back({relative(folder.folder), folder.mode});
    if (auto written = write_journal(root_fd_.get(), staging_.get(), journal); !written)
        return fail(ErrorKind::Io, join_path(root_, kJournalName) + ": " + written.error().message);
    // Set once the journal is written, so the destructor then leaves the staging folder in place;
    // the next start needs it to finish the renames.
    committed_ = true;
    if (watcher_) watcher_(InstallStep::JournalWritten);
    auto applied = apply_journal(root_, journal, watcher_);
    if (!applied) return std::unexpected(applied.error());
    return {};
}

}  // namespace wavelark
