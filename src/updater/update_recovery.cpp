#include "updater/update_recovery.hpp"

#include <dirent.h>
#include <fcntl.h>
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

// Far above any journal an archive gives (a few hundred bytes per entry).
constexpr size_t kMaxJournalBytes = 16u << 20;
// The install folder holds the program and its caches; a scan stops here whatever it holds.
constexpr size_t kMaxScannedEntries = 100000;
constexpr int kMaxScanDepth = 16;

bool is_folder(int folder_fd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Removes every entry named with the staging prefix in the folder and the folders below it, links
// never followed; returns how many. `budget` is what may still be read.
size_t remove_staging_leftovers(UniqueFd folder, int depth, size_t& budget) {
    const int folder_fd = folder.get();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder_fd), ::closedir);
    if (!dir) return 0;
    (void)folder.release();  // the DIR owns the descriptor now
    std::vector<std::string> leftovers;
    std::vector<std::string> below;
    while (budget > 0) {
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;
        --budget;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.starts_with(kStagingPrefix)) {
            leftovers.emplace_back(name);
        } else if (depth < kMaxScanDepth && is_folder(folder_fd, *entry)) {
            below.emplace_back(name);
        }
    }
    size_t removed = 0;
    for (const auto& name : leftovers) removed += remove_tree_at(folder_fd, name) ? 1 : 0;
    for (const auto& name : below) {
        UniqueFd child(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.valid()) removed += remove_staging_leftovers(std::move(child), depth + 1, budget);
    }
    return removed;
}

// Finishes the install the journal names, or discards a journal that cannot be acted on.
void finish_journal(const Settings& settings, int root_fd, UpdateRecovery& recovery) {
    struct stat st {};
    if (::fstatat(root_fd, kJournalName, &st, AT_SYMLINK_NOFOLLOW) != 0) return;  // the usual case: none
    auto text = read_file_at(root_fd, kJournalName, kMaxJournalBytes);
    auto journal = text ? decode_journal(*text) : std::nullopt;
    if (journal) {
        auto applied = apply_journal(settings.install_dir, *journal);
        if (applied) {
            recovery.journal_finished = true;
            recovery.renamed = *applied;
            return;
        }
        if (applied.error().kind != ErrorKind::BadData) {
            recovery.unfinished = applied.error().message;
            return;
        }
    }
    ::unlinkat(root_fd, kJournalName, 0);
    (void)sync_folder(root_fd);
    recovery.journal_discarded = true;
}

}  // namespace

UpdateRecovery recover_interrupted_update(const Settings& settings) {
    UpdateRecovery recovery;
    UniqueFd root(::open(settings.install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.valid()) {
        finish_journal(settings, root.get(), recovery);
        // The staged entries of a journal that could not be finished are kept for the next try.
        if (!recovery.unfinished) {
            size_t budget = kMaxScannedEntries;
            recovery.leftovers_removed = remove_staging_leftovers(std::move(root), 0, budget);
        }
    }
    recovery.downloads_removed = remove_fresh_files_like(settings.update_download_file);
    if (auto line = describe_recovery(recovery)) log_line(*line);
    return recovery;
}

std::optional<std::string> describe_recovery(const UpdateRecovery& recovery) {
    if (recovery.unfinished)
        return "[Updater] Could not finish an interrupted update: " + *recovery.unfinished +
               "; the next start tries again";
    std::vector<std::string> done;
    if (recovery.journal_finished) done.push_back(std::to_string(recovery.renamed) + " entries put in place");
    if (recovery.journal_discarded) done.push_back("an unusable journal discarded");
    if (recovery.leftovers_removed > 0) done.push_back(std::to_string(recovery.leftovers_removed) + " staged entries removed");
    if (recovery.downloads_removed > 0) done.push_back(std::to_string(recovery.downloads_removed) + " downloads removed");
    if (done.empty()) return std::nullopt;
    std::string line = "[Updater] Cleaned up after an interrupted update: ";
    for (size_t i = 0; i < done.size(); ++i) line += (i == 0 ? "" : ", ") + done[i];
    return line;
}

}  // namespace wavelark
