#pragma once
// An install that either completes or changes nothing. Each existing folder that receives something
// gets a staging folder of its own, in which the new files and new folders are written under their
// final names; only when every entry has been written and checked are they renamed into place, the
// renames first recorded in the install journal (install_journal.hpp). Until the journal is written
// the old install is untouched but for the staging folders, and since every entry was created under
// its own name the file system has already accepted each name it will hold. An install given up
// (the object dropped without commit) removes its staging folders.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os/result.hpp"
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

    // Where a path of the finished install lies while it is staged: in a staging folder when this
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
    // folder), sets the folder modes and removes the journal, telling the watcher of each step.
    // The error names the journal or the target whose rename failed, with the system's text; once
    // the journal is written the staged entries are its own, and the next start finishes them.
    Result<> commit();

private:
    struct Staging {
        std::string folder;                // an existing folder of the install
        std::string name;                  // its staging folder's name in there
        std::vector<std::string> entries;  // made at the staging folder's top, to be renamed
    };

    Result<Staging*> staging_for(const std::string& folder);
    Result<> make_folder(const std::string& path);
    std::string relative(const std::string& path) const;

    std::string root_;
    InstallStepWatcher watcher_;
    std::deque<Staging> stagings_;  // a deque: the Staging* handed out stay valid
    std::map<std::string, size_t> staging_of_folder_;
    std::map<std::string, std::string> staged_at_;  // final path of an entry at a staging top -> where it is
    std::set<std::string> files_;                   // final paths of the files
    std::set<std::string> folders_to_sync_;         // every folder that got a new name
    std::vector<FolderMode> folder_modes_;          // by final path
    bool committed_ = false;
};

}  // namespace wavelark
