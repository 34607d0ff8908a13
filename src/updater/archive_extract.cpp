#include "updater/archive_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/formats/text.hpp"
#include "platform/formats/zip_reader.hpp"
#include "platform/os/files.hpp"
#include "updater/install_space.hpp"
#include "updater/staged_install.hpp"

namespace wavelark {
namespace {

// The components a name walks through: empty and "." components change nothing.
std::vector<std::string_view> path_components(std::string_view name) {
    std::vector<std::string_view> components;
    for (auto component : split_text(name, '/'))
        if (!component.empty() && component != ".") components.push_back(component);
    return components;
}

// A name the install keeps for its staging and its journal: written, it would be taken for one of
// them (and removed at the next start).
bool names_install_bookkeeping(std::string_view name) {
    return std::ranges::any_of(path_components(name), is_install_bookkeeping_name);
}

bool is_symlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True when writing the entry would pass through a symbolic link below the install folder, which
// could point anywhere. A link standing where a file entry goes is not followed: it is deleted.
bool passes_through_symlink(const std::string& install_dir, std::string_view name, bool folder) {
    const auto components = path_components(name);
    std::vector<std::string_view> stack;
    for (size_t k = 0; k < components.size(); ++k) {
        if (components[k] == "..") {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        stack.push_back(components[k]);
        if (k + 1 == components.size() && !folder) break;
        std::string path = install_dir;
        for (auto component : stack) {
            path += '/';
            path += component;
        }
        if (is_symlink(path)) return true;
    }
    return false;
}

// The path the file system is asked about: no "." or ".." left, no trailing slash. Links below the
// install folder were ruled out before, so this is where the kernel would land too.
std::string file_system_path(const std::string& output) {
    std::string path = std::filesystem::path(output).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The mode an extracted path gets: its recorded Unix mode, else the default for its name.
std::optional<unsigned> mode_for(const std::string& output, const ZipEntryInfo& entry) {
    std::optional<unsigned> mode = entry.unix_mode();
    // A recorded symbolic link is written as a plain file holding its target; its 0777 does not
    // suit that file.
    if (mode && (*mode & 0170000u) == 0120000u) mode.reset();
    // Only permission bits: set-user-id, set-group-id and sticky bits from a download are dropped.
    if (mode) return *mode & 0777u;
    return default_extracted_mode(output);
}

// Stops a write before it would eat into the reserve: another program may fill the card while
// the update unpacks, whatever the check before the first entry found.
struct SpaceGuard {
    uint64_t reserve;
    uint64_t still_needed;  // for the message: what the rest of the archive takes

    Result<> before_write(int fd, size_t bytes) const {
        const auto space = free_space_of(fd);
        if (!space) return {};
        if (auto room = check_room(*space, round_up_to_block(bytes, space->block_bytes), reserve); !room)
            return fail(ErrorKind::Io, format_free_space_error(still_needed, space->free_bytes, reserve));
        return {};
    }
};

Result<> write_error(const std::string& output, const Error& error) {
    return fail(error.kind, "Lỗi ghi tệp " + output + ": " + error.message);
}

// Copies the entry's bytes into the file and checks them: the stream reports a length or CRC-32
// that differs from the recorded one when it reaches the end.
Result<> copy_entry(ZipEntryStream& stream, int fd, const std::string& output, SpaceGuard& guard) {
    std::array<char, 65536> buffer;
    for (;;) {
        auto got = stream.read(buffer);
        if (!got) return write_error(output, got.error());
        if (*got == 0) break;
        if (auto room = guard.before_write(fd, *got); !room) return room;
        if (auto written = write_fd_all(fd, std::string_view(buffer.data(), *got)); !written)
            return write_error(output, written.error());
        guard.still_needed -= std::min<uint64_t>(guard.still_needed, *got);
    }
    // On the card before any rename, so a power cut never leaves a renamed file without its data.
    if (::fsync(fd) != 0) return write_error(output, Error{ErrorKind::Io, errno_text(errno)});
    return {};
}

// Writes the entry to a new file in staging and checks it; the target itself is not touched here.
Result<> stage_file(ZipEntryStream& stream, const ZipEntryInfo& entry, const std::string& output,
                    StagedInstall& staged, SpaceGuard& guard) {
    const std::string target = file_system_path(output);
    const std::string parent = parent_folder(target);
    struct stat st {};
    if (!parent.empty() && ::stat(staged.staged_path(parent).c_str(), &st) != 0) {
        if (auto made = staged.create_folders(parent); !made)
            return fail(ErrorKind::Io, format_mkdir_error(made.error().message));
    }

    auto created = staged.create_file(target);
    if (!created) return fail(ErrorKind::Io, "Lỗi tạo tệp " + output + ": " + created.error().message);
    const int fd = *created;
    if (auto mode = mode_for(output, entry)) ::fchmod(fd, static_cast<mode_t>(*mode));
    Result<> written = copy_entry(stream, fd, output, guard);
    if (::close(fd) != 0 && written) written = write_error(output, Error{ErrorKind::Io, errno_text(errno)});
    return written;
}

Result<> stage_folder(const ZipEntryInfo& entry, const std::string& output, StagedInstall& staged) {
    const std::string path = file_system_path(output);
    if (auto made = staged.create_folders(path); !made) return fail(ErrorKind::Io, format_mkdir_error(made.error().message));
    if (auto mode = mode_for(output, entry)) staged.set_folder_mode_on_commit(path, *mode);
    return {};
}

}  // namespace

std::string format_mkdir_error(std::string_view error) { return "Lỗi tạo thư mục: " + std::string(error); }

bool entry_name_stays_inside(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    if (!name.empty() && name.front() == '/') return false;
    size_t depth = 0;
    for (auto component : path_components(name)) {
        if (component == "..") {
            if (depth == 0) return false;
            --depth;
        } else {
            ++depth;
        }
    }
    return true;
}

std::optional<unsigned> default_extracted_mode(std::string_view output_path) {
    if (output_path.find("/bin/") != std::string_view::npos) return 0755u;
    std::string_view trimmed = output_path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    const size_t slash = trimmed.rfind('/');
    std::string_view file_name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    if (file_name == "..") return std::nullopt;
    size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (file_name.substr(dot + 1) == "sh") return 0755u;
    return std::nullopt;
}

Result<> extract_update_archive(const std::string& archive_path, const std::string& install_dir,
                                uint64_t free_reserve_bytes, const InstallStepWatcher& watcher) {
    auto opened = ZipReader::open(archive_path);
    if (!opened) {
        const Error& error = opened.error();
        if (error.kind == ErrorKind::BadData) return fail(error.kind, "Định dạng zip không hợp lệ: " + error.message);
        return fail(error.kind, "Không thể mở file cập nhật: " + error.message);
    }
    ZipReader& archive = *opened;
    const auto& entries = archive.entries();
    // When the file system cannot be asked, the folder's own failure follows.
    const auto space = free_space_at(install_dir);
    const uint64_t needed = space ? planned_install_bytes(entries, space->block_bytes) : 0;
    if (space) {
        if (auto fits = check_room(*space, needed, free_reserve_bytes); !fits) return fits;
    }
    SpaceGuard guard{free_reserve_bytes, needed};

    // Dropped without commit on any failure before the journal: nothing of this install stays.
    StagedInstall staged(file_system_path(install_dir), watcher);
    for (size_t i = 0; i < entries.size(); ++i) {
        auto stream = archive.open_entry(i);
        if (!stream) {
            const Error& error = stream.error();
            return fail(error.kind, "Lỗi đọc file " + std::to_string(i) + " trong zip: " + error.message);
        }

        const ZipEntryInfo& entry = entries[i];
        if (!entry_name_stays_inside(entry.name) || names_install_bookkeeping(entry.name)) continue;
        if (passes_through_symlink(install_dir, entry.name, entry.is_folder())) continue;

        const std::string output = join_path(install_dir, entry.name);
        auto staged_entry = entry.is_folder() ? stage_folder(entry, output, staged)
                                              : stage_file(*stream, entry, output, staged, guard);
        if (!staged_entry) return staged_entry;
        if (!entry.is_folder() && watcher) watcher(InstallStep::FileStaged);
    }
    if (auto committed = staged.commit(); !committed)
        return fail(ErrorKind::Io, "Lỗi ghi tệp " + committed.error().message);
    return {};
}

}  // namespace wavelark
