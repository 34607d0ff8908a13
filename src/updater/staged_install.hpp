#pragma once
// An install that either completes or changes nothing. Everything new is written in one staging
// folder at the top of the install folder, under the paths it will have: a file or folder whose
// parent exists in the install lies in the staging folder's copy of that parent ("bin/wavelark" at
// "{staging}/bin/wavelark"), and everything below a new folder lies in that folder. Only when every
// entry has been written and checked are those top entries renamed into place, the renames first
// recorded in the install journal (install_journal.hpp). Until the journal is written the old
// install is untouched but for the staging folder, and since every entry was created under its
// own name the file system has already accepted each name it will hold; and since a rename never
// crosses file systems, an existing folder on another file system than the install folder's is
// refused while staging. The staging folder is locked (flock) for the install's whole life, so
// that a starting instance of the program leaves it alone. An install given up (the object
// dropped without commit) removes its staging folder.
#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os/result.hpp"
#include "platform/os/unique_fd.hpp"
#include "updater/install_journal.hpp"
#include "updater/install_step.hpp"

namespace wavelark {

class StagedInstall {
public:
    // `install_dir` and every path handed in below are written without "." or ".." components and
    // without a trailing slash, and the paths lie inside the install folder, which exists.
    explicit StagedInstall(std::string install_dir, InstallStepWatcher watcher = {});
    ~StagedInstall();
    StagedInstall(const StagedInstall&) = delete;
    StagedInstall& operator=(const StagedInstall&) = delete;

    // Where a path of the finished install lies while it is staged: in the staging folder when this
    // install makes it, else where it is.
    std::string staged_path(const std::string& path) const;

    // Creates the folder and its missing parents, in staging. A path where a staged file will go
    // counts as taken. The error is the system's text.
    Result<> create_folders(const std::string& path);

    // Creates a new, empty file (mode 0666 less the umask) in staging for `target`, in place of any
    // made before for it, and returns its descriptor, the caller's to close. A folder standing at
    // the target refuses it. The error is the system's text.
    Result<int> create_file(const std::string& target);

    // A folder's mode, set once everything is in place (a read-only folder would refuse entries).
    void set_folder_mode_on_commit(const std::string& path, unsigned mode);

    // Syncs what was staged, writes the journal, renames every staged entry into place (folder by
    // folder), sets the folder modes and removes the staging folder and the journal, telling the
    // watcher of each step. The error names the journal or the target whose rename failed, with
    // the system's text; once the journal is written the staged entries are its own, and the next
    // start finishes them.
    Result<> commit();

private:
    Result<> open_staging();
    // The staging folder's copy of an existing folder of the install, made on first use. A path
    // that is no folder, or a folder on another file system, is refused.
    Result<std::string> copy_of_folder(const std::string& folder);
    // Where a new entry at `path` whose parent exists in the install is staged; recorded as a rename
    // once it is made there.
    Result<std::string> top_entry_place(const std::string& path);
    void record_top_entry(const std::string& path, std::string where);
    Result<> make_folder(const std::string& path);
    std::string relative(const std::string& path) const;

    std::string root_;
    InstallStepWatcher watcher_;
    UniqueFd root_fd_;
    dev_t root_device_ = 0;  // the file system of the install folder and its staging folder
    std::string staging_name_;
    UniqueFd staging_;  // open and locked (flock) until the install ends
    std::vector<StagedRename> renames_;
    std::map<std::string, std::string> staged_at_;  // final path of a top entry -> where it is staged
    std::set<std::string> folder_copies_;           // final paths of the folders copied into staging
    std::set<std::string> files_;                   // final paths of the files
    std::set<std::string> folders_to_sync_;         // every folder that got a new name
    std::vector<FolderMode> folder_modes_;          // by final path
    bool committed_ = false;
};

}  // namespace wavelark
