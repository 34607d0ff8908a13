#pragma once
// The journal of an install's last step. Before the first staged entry is renamed into place, the
// install writes every rename it is about to make into one file in the install folder, and it
// removes that file after the last. A start that finds the file finishes the renames it lists, so
// that a kill or a power cut during the renames leaves the install all new once the program has
// started again; before the journal exists, nothing of the old install has been touched.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/result.hpp"
#include "updater/install_step.hpp"

namespace wavelark {

// Everything an install writes before its renames carries this prefix, in the folder it belongs
// in: the staging folders and the journal's own temporary file. The journal's name does not.
inline constexpr std::string_view kStagingPrefix = ".wl-update-";
inline constexpr const char* kJournalName = ".wl-update.journal";

// Creates an entry under a new staging name (the prefix and eight random hex digits): `create` is
// called with a name until it succeeds (returns a descriptor or 0) or fails for another reason
// than a name that exists. The error is the system's text.
struct StagingEntry {
    std::string name;
    int created;  // what `create` returned
};
Result<StagingEntry> create_staging_entry(const std::function<int(const std::string& name)>& create);

// One staged entry: "{folder}/{staging}/{name}" goes to "{folder}/{name}". Folders are relative to
// the install folder, "" being the install folder itself.
struct StagedRename {
    std::string folder;
    std::string staging;
    std::string name;
};
struct FolderMode {
    std::string folder;
    unsigned mode;
};
struct InstallJournal {
    std::vector<StagedRename> renames;     // in the order they are made
    std::vector<FolderMode> folder_modes;  // set once every entry is in place
};

std::string encode_journal(const InstallJournal& journal);
// None for text that is not a whole journal, and for one that names a path outside the install
// folder (absolute, or with an empty, "." or ".." component) or a staging folder of another name.
std::optional<InstallJournal> decode_journal(std::string_view text);

// Writes the journal into the install folder so that a power cut leaves either no journal or a
// whole one: a staging-named file, synced, renamed to the journal's name, and the folder synced.
Result<> write_journal(const std::string& install_dir, const InstallJournal& journal);

// Renames every entry the journal lists that is still staged (one that is gone was renamed before
// and counts as done), sets the folder modes, syncs the folders, then removes the emptied staging
// folders and the journal. Returns how many entries it renamed; tells the watcher of each rename
// and of the end of the renames. Nothing is followed through a link: a journal whose folders lead
// through a link or a file, or whose staged entry is neither file nor folder, is not acted on at
// all and fails with BadData. A rename that fails does not stop the others; the error (Io) names
// its target, and the journal stays for the next start.
Result<size_t> apply_journal(const std::string& install_dir, const InstallJournal& journal,
                             const InstallStepWatcher& watcher = {});

}  // namespace wavelark
