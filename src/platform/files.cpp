/*
 * POSIX wrappers that return Result errors carrying the strerror text: a whole-file read, plain
 * and atomic writes, folder creation, an existence check and path splitting. Both writers send
 * their bytes through write_fd_all, and the atomic write places its temporary file with
 * parent_folder.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace wavelark {
namespace {

std::string errno_text() { return std::strerror(errno); }

// A write may accept only part of the data, so this loops until all of it is out; an interrupted
// call is retried rather than reported.
Result<> write_fd_all(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno_text());
    std::string data;
    // Reads in 64 KiB chunks until end of file, so the file's size need not be known first.
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The message is taken before close, which may change errno.
            auto err = errno_text();
            ::close(fd);
            return fail(err);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

Result<> write_file(const std::string& path, std::string_view data) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(errno_text());
    auto written = write_fd_all(fd, data);
    // A close error is reported only when the writes succeeded, so the first failure is the one
    // returned.
    if (::close(fd) != 0 && written) return fail(errno_text());
    return written;
}

Result<> write_file_atomic(const std::string& path, std::string_view data) {
    // A short temporary name in the same folder, so a target name near the file-name limit still fits.
    const std::string folder = parent_folder(path);
    std::string temp = (folder.empty() ? std::string(".") : folder) + "/.wl-tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno_text());
    ::fchmod(fd, 0644);
    auto written = write_fd_all(fd, data);
    // The data reaches the disk before the rename, so the target name never points at unwritten
    // data.
    if (written && ::fsync(fd) != 0) written = fail(errno_text());
    if (::close(fd) != 0 && written) written = fail(errno_text());
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(errno_text());
    // Any failure removes the temporary file; after a successful rename that name no longer
    // exists.
    if (!written) ::unlink(temp.c_str());
    return written;
}

Result<> create_directories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fail(ec.message());
    return {};
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// For example, "a/b/c.txt" gives "a/b", "/c.txt" gives "/", and "c.txt" gives "".
std::string parent_folder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace wavelark
