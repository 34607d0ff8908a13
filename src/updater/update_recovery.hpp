#pragma once
// The start's clean-up after an install that a kill or a power cut stopped midway. An install that
// had written its journal is finished; what one left before that (its staging folders, its
// download) is removed. Either way the install folder holds all of the old install or all of the
// new once the program has started again, before the update page can start another install.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/os/settings.hpp"

namespace wavelark {

struct UpdateRecovery {
    bool journal_finished = false;   // an install's journal was found and its renames made
    bool journal_discarded = false;  // one cut short, or naming paths outside: removed, not acted on
    size_t renamed = 0;              // entries the journal's install still had to put in place
    size_t leftovers_removed = 0;    // staging folders and files
    size_t downloads_removed = 0;    // this user's download files in the download's folder
    // Why the journal's renames could not all be made; it stays for the next start, and so do the
    // staged entries it names.
    std::optional<std::string> unfinished;
};

// Cleans up in the settings' install folder and the folder of their download name, and logs one
// "[Updater] ..." line when it did anything. Nothing to do costs a look for the journal, a scan of
// the install folder bounded in depth and entries, and one of the download's folder.
UpdateRecovery recover_interrupted_update(const Settings& settings);

// The log line of a clean-up; none when it did nothing.
std::optional<std::string> describe_recovery(const UpdateRecovery& recovery);

}  // namespace wavelark
