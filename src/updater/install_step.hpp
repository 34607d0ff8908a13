#pragma once
// The steps of an install after which the card holds a new state: the points where a kill or a
// power cut may leave it. An install tells each one to its watcher as it passes it; the program
// passes none, tests stop there to look at what the card holds.
#include <functional>

namespace wavelark {

enum class InstallStep {
    FileStaged,      // one more file written and checked in the staging folder
    JournalWritten,  // the journal is on the card; nothing of the old install is touched yet
    FileRenamed,     // one more staged entry renamed into place
    AllRenamed,      // every entry in place and synced; the journal is still there
};

using InstallStepWatcher = std::function<void(InstallStep)>;

}  // namespace wavelark
