#pragma once
// An install that either completes or changes nothing: each file is first written under a
// temporary name in its own folder, and only when every file has been written and checked are
// they renamed over their targets. Until then the old files stay as they were; an install given
// up (the object dropped without commit) removes its temporary files and the folders it made.
#include <set>
#include <string>
#include <vector>

#include "platform/os/result.hpp"

namespace wavelark {

class StagedInstall {
public:
    StagedInstall() = default;
    ~StagedInstall();
    StagedInstall(const StagedInstall&) = delete;
    StagedInstall& operator=(const StagedInstall&) = delete;

    // Creates the folder and its missing parents, remembering each one it made. The error is the
    // system's text. A path where a staged file will go counts as taken.
    Result<> create_folders(const std::string& path);

    // Creates a new, empty temporary file in `folder` (mode 0666 less the umask) for the file that
    // will go to `target`, and returns its descriptor, the caller's to close. The error is the
    // system's text.
    Result<int> create_temp_file(const std::string& folder, const std::string& target);

    // A folder's mode, set once the files are in place (a read-only folder would refuse them).
    void set_folder_mode_on_commit(const std::string& path, unsigned mode);

    // Renames every temporary file over its target in the order they were made, then sets the
    // folder modes. The error names the target whose rename failed, with the system's text.
    Result<> commit();

private:
    struct StagedFile {
        std::string temp;
        std::string target;
    };
    struct FolderMode {
        std::string path;
        unsigned mode;
    };

    std::vector<StagedFile> files_;
    std::set<std::string> targets_;
    std::vector<std::string> created_folders_;  // parents before children
    std::vector<FolderMode> folder_modes_;
    bool committed_ = false;
};

}  // namespace wavelark
