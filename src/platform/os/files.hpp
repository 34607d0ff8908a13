#pragma once
// Whole-file reads and writes, folders and small file-system queries.
#include <span>
#include <string>

#include "platform/os/result.hpp"
#include "platform/os/unique_fd.hpp"

namespace wavelark {

// Opens a regular file for reading without ever blocking: the path is examined before it is opened
// and the open file again, so a FIFO, a device, a socket or a folder (also behind a symbolic link)
// fails as "not a regular file" and is never read. The descriptor is the caller's to close.
Result<int> open_regular_file(const std::string& path);

// The whole content of a regular file (see open_regular_file) of at most `max_bytes`. A larger file
// fails before anything is read, and so does one that grows past the cap while it is read.
Result<std::string> read_file(const std::string& path, size_t max_bytes);
// The same for the file `name` in an open folder, where a symbolic link at the name is never
// followed but fails as "not a regular file" too.
Result<std::string> read_file_at(int folder_fd, const std::string& name, size_t max_bytes);
// Creates or replaces the content of a regular file. Anything else at the path (a FIFO, a device, a
// symbolic link) fails at once and is left alone.
Result<> write_file(const std::string& path, std::string_view data);
// Writes a temporary file beside the target, then renames it over the target, so that an
// interrupted write never leaves a partial file behind. The temporary file (".wl-tmp-" and six
// characters) is locked while it is written.
Result<> write_file_atomic(const std::string& path, std::string_view data);
// Removes, from one folder (not its subfolders), the temporary files of write_file_atomic that a
// killed process left behind: regular files of that naming that no writer holds locked. Returns
// how many it removed; a missing folder has none.
size_t remove_stale_temp_files(const std::string& folder);
// A file made by create_fresh_file_like: its name, and a descriptor of it that holds an exclusive
// lock (flock) for as long as it stays open, so that remove_fresh_files_like leaves it alone.
struct FreshFile {
    std::string path;
    UniqueFd lock;
};
// Creates a new, empty regular file of mode 0600 for the caller alone, named like `model` with six
// random characters before its extension ("/tmp/update.zip" gives "/tmp/update-Ab3xYz.zip"), and
// locks it. Whatever already sits at other names, links and FIFOs included, is neither opened nor
// followed.
Result<FreshFile> create_fresh_file_like(const std::string& model);
// Removes what create_fresh_file_like made from `model` and a killed process left behind: regular
// files and links of that naming in the model's folder, owned by this user, that no running process
// holds locked. A link is removed itself, never followed. Returns how many it removed.
size_t remove_fresh_files_like(const std::string& model);
// Takes an exclusive lock (flock) on the open file or folder `fd` and tells whether `name` in the
// open folder still is that entry: a sweep may have removed the name before the lock was taken.
bool lock_entry_at(int fd, int folder_fd, const std::string& name);
// Removes the entry `name` of an open folder (a folder with everything below it) unless a running
// process holds it locked (see lock_entry_at); the lock is taken and kept over the removal. A link
// or an entry that is neither file nor folder is removed itself, never opened. True when removed.
bool remove_unless_locked_at(int folder_fd, const std::string& name);
// Makes the folder's own entries (names made, renamed or removed in it) last through a power cut.
// A file system that cannot sync a folder keeps them as it writes them, and that is not an error.
Result<> sync_folder(int folder_fd);
Result<> sync_folder(const std::string& path);
// Writes all of `data` to the descriptor, going on after partial writes and interrupted calls.
Result<> write_fd_all(int fd, std::string_view data);
// Removes the entry `name` of an open folder and, when it is a folder, everything below it. A link
// is removed itself, never followed. True when the entry is gone.
bool remove_tree_at(int folder_fd, const std::string& name);
Result<> create_directories(const std::string& path);
bool path_exists(const std::string& path);
// The folder part of a path ("" when it has none).
std::string parent_folder(const std::string& path);
// The name inside the folder ("" or "/" included): "a" and "b" give "a/b", "" and "b" give "b".
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace wavelark
