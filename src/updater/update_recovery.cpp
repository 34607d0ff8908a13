#include "updater/update_recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/os/files.hpp"
#include "platform/os/log.hpp"
#include "platform/os/unique_fd.hpp"
#include "updater/install_journal.hpp"

namespace wavelark {
namespace {

// Far above any journal an archive gives (a few dozen bytes per entry).
constexpr size_t kMaxJournalBytes = 16u << 20;
// The install folder holds the program and its caches; a scan stops here whatever it holds.
constexpr size_t kMaxScannedEntries = 100000;
constexpr int kMaxScanDepth = 16;

bool is_folder(int folder_fd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

struct FolderNames {
    std::vector<std::string> leftovers;  // of the staging naming, whatever they are
    std::vector<std::string> folders;    // the other folders, links not counted
};

// Reads the names of an open folder, each counted against `budget`, until the end or the budget
// or a cancel.
FolderNames read_names(int folder_fd, size_t& budget, const CancelToken* cancel) {
    FolderNames names;
    const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (budget > 0 && !(cancel != nullptr && cancel->cancelled())) {
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        --budget;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.starts_with(kStagingPrefix)) {
            names.leftovers.emplace_back(name);
        } else if (is_folder(folder_fd, *entry)) {
            names.folders.emplace_back(name);
        }
    }
    return names;
}

size_t remove_unlocked(int folder_fd, const std::vector<std::string>& names) {
    size_t removed = 0;
    for (const auto& name : names) removed += remove_unless_locked_at(folder_fd, name) ? 1 : 0;
    return removed;
}

// Removes the entries of the staging naming in the folder and the folders below it, links never
// followed; returns how many.
size_t remove_leftovers_below(int folder_fd, int depth, size_t& budget, const CancelToken* cancel) {
    const FolderNames names = read_names(folder_fd, budget, cancel);
    size_t removed = remove_unlocked(folder_fd, names.leftovers);
    if (depth >= kMaxScanDepth) return removed;
    for (const auto& name : names.folders) {
        const UniqueFd child(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.valid()) removed += remove_leftovers_below(child.get(), depth + 1, budget, cancel);
    }
    return removed;
}

// Finishes the install the journal names, or discards a journal that cannot be trusted.
void finish_journal(const std::string& install_dir, int root_fd, UpdateRecovery& recovery) {
    const std::string journal_path = join_path(install_dir, kJournalName);
    struct stat st {};
    if (::fstatat(root_fd, kJournalName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // None is the usual case; one that cannot be looked at now may be finished next time.
        if (errno != ENOENT) recovery.unfinished = journal_path + ": " + errno_text(errno);
        return;
    }
    const auto discard = [&] {
        (void)remove_tree_at(root_fd, kJournalName);
        (void)sync_folder(root_fd);
        recovery.journal_discarded = true;
    };
    if (!S_ISREG(st.st_mode)) return discard();
    auto text = read_file_at(root_fd, kJournalName, kMaxJournalBytes);
    if (!text) {
        // Too large is no journal of ours; a read that failed (the card, no descriptor or memory
        // left) may work next time, and until then the staged entries it names are kept.
        if (text.error().kind == ErrorKind::BadData) return discard();
        recovery.unfinished = journal_path + ": " + text.error().message;
        return;
    }
    const auto journal = decode_journal(*text);
    if (!journal) return discard();
    // The install that wrote it may still be running in another instance of the program: it holds
    // its staging folder locked until it ends.
    const UniqueFd staging(::openat(root_fd, journal->staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging.valid() && ::flock(staging.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return;
    auto applied = apply_journal(install_dir, *journal);
    if (applied) {
        recovery.journal_finished = true;
        recovery.renamed = *applied;
        return;
    }
    if (applied.error().kind != ErrorKind::BadData) {
        recovery.unfinished = applied.error().message;
        return;
    }
    discard();
}

std::string count_of(size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

void log_recovery(const UpdateRecovery& recovery) {
    if (auto line = describe_recovery(recovery)) log_line(*line);
}

}  // namespace

UpdateRecovery recover_interrupted_update(const Settings& settings) {
    UpdateRecovery recovery;
    const UniqueFd root(::open(settings.install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.valid()) {
        finish_journal(settings.install_dir, root.get(), recovery);
        // The staging folder of a journal that could not be finished is kept for the next try.
        if (!recovery.unfinished) {
            size_t budget = kMaxScannedEntries;
            recovery.leftovers_removed = remove_unlocked(root.get(), read_names(root.get(), budget, nullptr).leftovers);
        }
    }
    recovery.downloads_removed = remove_fresh_files_like(settings.update_download_file);
    log_recovery(recovery);
    return recovery;
}

UpdateRecovery remove_scattered_staging_leftovers(const Settings& settings, const CancelToken* cancel) {
    UpdateRecovery recovery;
    const UniqueFd root(::open(settings.install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return recovery;
    size_t budget = kMaxScannedEntries;
    // The staging names at the top are the start's own to remove, and an install may be writing
    // one: only the other folders are walked.
    for (const auto& name : read_names(root.get(), budget, cancel).folders) {
        const UniqueFd child(::openat(root.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.valid()) recovery.leftovers_removed += remove_leftovers_below(child.get(), 1, budget, cancel);
    }
    log_recovery(recovery);
    return recovery;
}

std::optional<std::string> describe_recovery(const UpdateRecovery& recovery) {
    if (recovery.unfinished)
        return "[Updater] Could not finish an interrupted update: " + *recovery.unfinished +
               "; the next start tries again";
    std::vector<std::string> done;
    if (recovery.journal_finished) done.push_back(count_of(recovery.renamed, "entry put in place", "entries put in place"));
    if (recovery.journal_discarded) done.push_back("an unusable journal discarded");
    if (recovery.leftovers_removed > 0)
        done.push_back(count_of(recovery.leftovers_removed, "staging leftover removed", "staging leftovers removed"));
    if (recovery.downloads_removed > 0)
        done.push_back(count_of(recovery.downloads_removed, "download removed", "downloads removed"));
    if (done.empty()) return std::nullopt;
    std::string line = "[Updater] Cleaned up after an interrupted update: ";
    for (size_t i = 0; i < done.size(); ++i) line += (i == 0 ? "" : ", ") + done[i];
    return line;
}

}  // namespace wavelark
