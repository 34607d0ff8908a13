#pragma once
// The journal of an install's last step. Before the first staged entry is renamed into place, the
// install writes every rename it is about to make into one file in the install folder, and it
// removes that file after the last. A start that finds the file finishes the renames it lists, so
// that a kill or a power cut during the renames leaves the install all new once the program has
// started again; before the journal exists, nothing of the old install has been touched.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/result.hpp"
#include "updater/install_step.hpp"

namespace wavelark {

// An install stages everything in one folder of this prefix at the top of the install folder; the
// journal is written in there and renamed to its own name beside it.
inline constexpr std::string_view kStagingPrefix = ".wl-update-";
inline constexpr const char* kJournalName = ".wl-update.journal";

// True for the names the install keeps for itself: staging names and the journal's. An archive
// never writes an entry of such a name, and a journal never names one.
bool is_install_bookkeeping_name(std::string_view name);

// One staged entry: "{staging}/{folder}/{name}" goes to "{folder}/{name}". Folders are relative to
// the install folder, "" being the install folder itself.
struct StagedRename {
    std::string folder;
    std::string name;
};
struct FolderMode {
    std::string folder;
    unsigned mode;
};
struct InstallJournal {
    std::string staging;                   // the staging folder's name in the install folder
    std::vector<StagedRename> renames;     // in the order they are made
    std::vector<FolderMode> folder_modes;  // set once every entry is in place
};

std::string encode_journal(const InstallJournal& journal);
// None for text that is not a whole journal, and for one that names a path outside the install
// folder (absolute, or with an empty, "." or ".." component), a staging folder of another name or
// one of the install's own names.
std::optional<InstallJournal> decode_journal(std::string_view text);

// Writes the journal into the install folder so that a power cut leaves either no journal or a
// whole one: a file in the staging folder, synced, renamed to the journal's name beside it, and the
// install folder synced. When that last sync fails the journal is removed again.
Result<> write_journal(int install_fd, int staging_fd, const InstallJournal& journal);

// Renames every entry the journal lists that is still staged (one that is gone was renamed before
// and counts as done), syncs the folders, sets the folder modes, then removes the emptied staging
// folder and the journal. Returns how many entries it renamed; tells the watcher of each rename and
// of the end of the renames. Nothing is followed through a link: a journal whose folders lead
// through a link or a file, or whose staged entry is neither file nor folder, is not acted on at
// all and fails with BadData. A rename that fails does not stop the others; the error (Io) names
// its target, and the journal stays for the next start. The folders are opened as the renames
// reach them and closed after: a few descriptors at a time, however many folders the journal names.
Result<size_t> apply_journal(const std::string& install_dir, const InstallJournal& journal,
                             const InstallStepWatcher& watcher = {});

}  // namespace wavelark
