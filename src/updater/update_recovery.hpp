#pragma once
// The start's clean-up after an install that a kill or a power cut stopped midway. An install that
// had written its journal is finished; what one left before that (its staging folder, its
// download) is removed. Either way the install folder holds all of the old install or all of the
// new once the program has started again, before the update page can start another install.
// What a running install (another instance of the program) holds locked is left alone.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/os/cancel_token.hpp"
#include "platform/os/settings.hpp"

namespace wavelark {

struct UpdateRecovery {
    bool journal_finished = false;   // an install's journal was found and its renames made
    bool journal_discarded = false;  // one not to be trusted (cut short, a link, leading outside): removed
    size_t renamed = 0;              // entries the journal's install still had to put in place
    size_t leftovers_removed = 0;    // staging folders and files of killed installs
    size_t downloads_removed = 0;    // this user's download files in the download's folder
    // Why the journal could not be read or its renames not all be made; it stays for the next
    // start, and so does the staging folder.
    std::optional<std::string> unfinished;
};

// Cleans up in the settings' install folder and the folder of their download name, and logs one
// "[Updater] ..." line when it did anything. It reads the journal when there is one, the install
// folder's own names (never its subfolders) and the download's folder.
UpdateRecovery recover_interrupted_update(const Settings& settings);

// Removes the staging files that older versions of the program left beside their targets in the
// install folder's subfolders, at any depth up to a bound; the install folder's own names, and
// everything in a staging folder there, are left alone (an install may be running). Logs one
// "[Updater] ..." line when it removed anything. Reads up to a bounded number of entries on a
// card that may hold large caches: for a background job, which it ends early once `cancel` is set.
UpdateRecovery remove_scattered_staging_leftovers(const Settings& settings, const CancelToken* cancel);

// The log line of a clean-up; none when it did nothing.
std::optional<std::string> describe_recovery(const UpdateRecovery& recovery);

}  // namespace wavelark
