#include "platform/os/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace wavelark {
namespace {

constexpr std::string_view kTempPrefix = ".wl-tmp-";

}  // namespace

Result<> write_fd_all(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ErrorKind::Io, errno_text(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Result<int> open_regular_file(const std::string& path) {
    // Some devices act on open alone, so the kind is checked before opening; the descriptor's own
    // check catches a path that was swapped in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(ErrorKind::Io, errno_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::Io, "not a regular file");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ErrorKind::Io, "not a regular file");
    }
    return fd;
}

namespace {

// Reads the whole of an open regular file of at most `max_bytes`, and closes it.
Result<std::string> read_opened_file(int fd, size_t max_bytes) {
    const auto too_large = [&] {
        return fail(ErrorKind::BadData, "larger than " + std::to_string(max_bytes) + " bytes");
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        auto err = errno_text(errno);
        ::close(fd);
        return fail(ErrorKind::Io, err);
    }
    if (static_cast<uint64_t>(st.st_size) > max_bytes) {
        ::close(fd);
        return too_large();
    }
    std::string data;
    data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        // One byte past the cap is enough to tell a file that grew while it was read.
        const size_t room = max_bytes - std::min(max_bytes, data.size()) + 1;
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, room));
        if (n < 0) {
            if (errno == EINTR) continue;
            auto err = errno_text(errno);
            ::close(fd);
            return fail(ErrorKind::Io, err);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
        if (data.size() > max_bytes) {
            ::close(fd);
            return too_large();
        }
    }
    ::close(fd);
    return data;
}

}  // namespace

Result<std::string> read_file(const std::string& path, size_t max_bytes) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(opened.error());
    return read_opened_file(*opened, max_bytes);
}

Result<std::string> read_file_at(int folder_fd, const std::string& name, size_t max_bytes) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(ErrorKind::Io, errno_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::Io, "not a regular file");
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ErrorKind::Io, "not a regular file");
    }
    return read_opened_file(fd, max_bytes);
}

bool remove_tree_at(int folder_fd, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder_fd, name.c_str(), 0) == 0;
    const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    // The names are taken first: a folder read while entries leave it may skip some.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view child = entry->d_name;
        if (child != "." && child != "..") names.emplace_back(child);
    }
    for (const auto& child : names) (void)remove_tree_at(::dirfd(dir), child);
    ::closedir(dir);
    return ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

Result<> write_file(const std::string& path, std::string_view data) {
    // Like a read, a write never blocks on a FIFO and never goes through a link or into a device.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY, 0644);
    if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ErrorKind::Io, "not a regular file");
    }
    if (::ftruncate(fd, 0) != 0) {
        auto err = errno_text(errno);
        ::close(fd);
        return fail(ErrorKind::Io, err);
    }
    auto written = write_fd_all(fd, data);
    if (::close(fd) != 0 && written) return fail(ErrorKind::Io, errno_text(errno));
    return written;
}

namespace {

// Creates and locks a fresh temporary file in the folder. The lock tells a sweep of stale
// temporary files that this one is in use; a sweep that removed the name before the lock was taken
// is noticed, and another name is made.
Result<int> create_locked_temp_file(const std::string& folder, std::string& temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        temp = folder + "/" + std::string(kTempPrefix) + "XXXXXX";
        int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
        if (lock_entry_at(fd, AT_FDCWD, temp)) return fd;
        ::close(fd);
    }
    return fail(ErrorKind::Io, "temporary file removed while it was made");
}

}  // namespace

Result<> write_file_atomic(const std::string& path, std::string_view data) {
    // A short temporary name in the same folder, so a target name near the file-name limit still fits.
    const std::string folder = parent_folder(path);
    std::string temp;
    auto created = create_locked_temp_file(folder.empty() ? std::string(".") : folder, temp);
    if (!created) return std::unexpected(created.error());
    const int fd = *created;
    ::fchmod(fd, 0644);
    auto written = write_fd_all(fd, data);
    if (written && ::fsync(fd) != 0) written = fail(ErrorKind::Io, errno_text(errno));
    // Renamed while the lock is still held, so a sweep never takes a finished file for a stale one.
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(ErrorKind::Io, errno_text(errno));
    if (!written) ::unlink(temp.c_str());
    ::close(fd);
    return written;
}

namespace {

// The random part mkostemps puts in a fresh name: six letters and digits.
constexpr size_t kFreshCharacters = 6;

// "/tmp/update.zip" gives "/tmp/update" and ".zip"; a dot that starts a file name is no extension.
std::pair<std::string, std::string> split_extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot <= slash + 1)) return {path, ""};
    return {path.substr(0, dot), path.substr(dot)};
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for a name that create_fresh_file_like makes from the stem and extension.
bool is_fresh_name(std::string_view name, std::string_view stem, std::string_view extension) {
    if (name.size() != stem.size() + 1 + kFreshCharacters + extension.size()) return false;
    if (!name.starts_with(stem) || name[stem.size()] != '-' || !name.ends_with(extension)) return false;
    return std::ranges::all_of(name.substr(stem.size() + 1, kFreshCharacters), is_ascii_alnum);
}

}  // namespace

Result<FreshFile> create_fresh_file_like(const std::string& model) {
    const auto [base, extension] = split_extension(model);
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string name = base + "-" + std::string(kFreshCharacters, 'X') + extension;
        // mkostemps creates with O_EXCL: a name that exists, as a link or anything else, is never used.
        UniqueFd fd(::mkostemps(name.data(), static_cast<int>(extension.size()), O_CLOEXEC));
        if (!fd.valid()) return fail(ErrorKind::Io, errno_text(errno));
        // A starting instance's sweep may take the file before it is locked: then another is made.
        if (lock_entry_at(fd.get(), AT_FDCWD, name)) return FreshFile{std::move(name), std::move(fd)};
    }
    return fail(ErrorKind::Io, "file removed while it was made");
}

size_t remove_fresh_files_like(const std::string& model) {
    const auto [base, extension] = split_extension(model);
    const size_t slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    const int dir_fd = ::dirfd(dir);
    const uid_t user = ::geteuid();
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_fresh_name(entry->d_name, stem, extension)) continue;
        // The folder is shared (/tmp): another user's file of that naming is not ours to remove.
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != user) continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
        if (remove_unless_locked_at(dir_fd, entry->d_name)) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool lock_entry_at(int fd, int folder_fd, const std::string& name) {
    struct stat held {}, named {};
    return ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
           ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

bool remove_unless_locked_at(int folder_fd, const std::string& name) {
    struct stat seen {};
    if (::fstatat(folder_fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const bool folder = S_ISDIR(seen.st_mode);
    if (!folder && !S_ISREG(seen.st_mode)) return ::unlinkat(folder_fd, name.c_str(), 0) == 0;
    const UniqueFd fd(::openat(folder_fd, name.c_str(),
                               O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | (folder ? O_DIRECTORY : 0)));
    struct stat opened {};
    // The entry looked at is the one opened, or it is left for another sweep.
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
        return false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    return folder ? remove_tree_at(folder_fd, name) : ::unlinkat(folder_fd, name.c_str(), 0) == 0;
}

Result<> sync_folder(int folder_fd) {
    if (::fsync(folder_fd) != 0 && errno != EINVAL) return fail(ErrorKind::Io, errno_text(errno));
    return {};
}

Result<> sync_folder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(ErrorKind::Io, errno_text(errno));
    auto synced = sync_folder(fd);
    ::close(fd);
    return synced;
}

size_t remove_stale_temp_files(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    const int dir_fd = ::dirfd(dir);
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTempPrefix)) continue;
        // Only regular files are ours; nothing else of that name is opened, let alone removed.
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A writer holds its file locked until the rename.
        if (remove_unless_locked_at(dir_fd, entry->d_name)) ++removed;
    }
    ::closedir(dir);
    return removed;
}

Result<> create_directories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(ErrorKind::Io, ec.message());
    return {};
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string parent_folder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace wavelark
