#include "updater/archive_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/files.hpp"
#include "platform/zip_reader.hpp"

namespace wavelark {
namespace {

std::vector<std::string_view> split_components(std::string_view name) {
    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view component = name.substr(start, slash - start);
        if (!component.empty() && component != ".") components.push_back(component);
        start = slash + 1;
    }
    return components;
}

bool is_symlink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True when writing the entry would pass through a symbolic link below the install folder, which
// could point anywhere. A link standing where a file entry goes is not followed: it is deleted.
bool passes_through_symlink(const std::string& install_dir, std::string_view name, bool folder) {
    const auto components = split_components(name);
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

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Copies the entry's bytes into a new file at the output path.
Result<> write_entry_file(ZipEntryStream& stream, const std::string& output) {
    const std::string parent = std::filesystem::path(output).parent_path().string();
    struct stat st {};
    if (!parent.empty() && ::stat(parent.c_str(), &st) != 0) {
        if (auto made = create_directories(parent); !made)
            return fail(ErrorKind::Io, format_mkdir_error(made.error().message));
    }
    // A fresh file rather than one written over in place (a running binary keeps its old copy).
    if (::lstat(output.c_str(), &st) == 0) ::unlink(output.c_str());

    int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(ErrorKind::Io, "Lỗi tạo tệp " + output + ": " + errno_text(errno));

    Result<> copied;
    std::array<char, 65536> buffer;
    for (;;) {
        auto got = stream.read(buffer);
        if (!got) {
            copied = std::unexpected(got.error());
            break;
        }
        if (*got == 0) break;
        copied = write_fd_all(fd, std::string_view(buffer.data(), *got));
        if (!copied) break;
    }
    if (::close(fd) != 0 && copied) copied = fail(ErrorKind::Io, errno_text(errno));
    if (!copied) return fail(copied.error().kind, "Lỗi ghi tệp " + output + ": " + copied.error().message);
    return {};
}

void apply_mode(const std::string& output, const ZipEntryInfo& entry) {
    std::optional<unsigned> mode = entry.unix_mode();
    // A recorded symbolic link was written as a plain file holding its target; its 0777 does not
    // suit that file.
    if (mode && (*mode & 0170000u) == 0120000u) mode.reset();
    // Only permission bits: set-user-id, set-group-id and sticky bits from a download are dropped.
    if (mode) {
        *mode &= 0777u;
    } else {
        mode = default_extracted_mode(output);
    }
    if (mode) ::chmod(output.c_str(), static_cast<mode_t>(*mode));
}

// The bytes the entries record, added up without overflow.
uint64_t recorded_total(const std::vector<ZipEntryInfo>& entries) {
    uint64_t total = 0;
    for (const auto& entry : entries) {
        total = entry.uncompressed_size > UINT64_MAX - total ? UINT64_MAX : total + entry.uncompressed_size;
    }
    return total;
}

// Fails when the archive would not leave the reserve free; passes when it fits or when the file
// system cannot be asked (the folder's own failure then follows).
Result<> check_free_space(const std::string& install_dir, uint64_t needed, uint64_t reserve) {
    struct statvfs fs {};
    if (::statvfs(install_dir.c_str(), &fs) != 0) return {};
    const uint64_t free_bytes = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize);
    if (free_bytes >= reserve && free_bytes - reserve >= needed) return {};
    return fail(ErrorKind::Io, format_free_space_error(needed, free_bytes, reserve));
}

}  // namespace

std::string format_free_space_error(uint64_t needed_bytes, uint64_t free_bytes, uint64_t reserve_bytes) {
    constexpr uint64_t kMiB = 1u << 20;
    const uint64_t needed = needed_bytes / kMiB + (needed_bytes % kMiB != 0 ? 1 : 0);
    return "Không đủ dung lượng trống: cần " + std::to_string(needed) + " MB, chỉ còn " +
           std::to_string(free_bytes / kMiB) + " MB (phải chừa lại " + std::to_string(reserve_bytes / kMiB) + " MB)";
}

std::string format_mkdir_error(std::string_view error) { return "Lỗi tạo thư mục: " + std::string(error); }

bool entry_name_stays_inside(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    if (!name.empty() && name.front() == '/') return false;
    size_t depth = 0;
    for (auto component : split_components(name)) {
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
                                uint64_t free_reserve_bytes) {
    auto opened = ZipReader::open(archive_path);
    if (!opened) {
        const Error& error = opened.error();
        if (error.kind == ErrorKind::BadData) return fail(error.kind, "Định dạng zip không hợp lệ: " + error.message);
        return fail(error.kind, "Không thể mở file cập nhật: " + error.message);
    }
    ZipReader& archive = *opened;
    const auto& entries = archive.entries();
    if (auto fits = check_free_space(install_dir, recorded_total(entries), free_reserve_bytes); !fits) return fits;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto stream = archive.open_entry(i);
        if (!stream) {
            const Error& error = stream.error();
            return fail(error.kind, "Lỗi đọc file " + std::to_string(i) + " trong zip: " + error.message);
        }

        const ZipEntryInfo& entry = entries[i];
        if (!entry_name_stays_inside(entry.name)) continue;
        if (passes_through_symlink(install_dir, entry.name, entry.is_folder())) continue;

        const std::string output = join_path(install_dir, entry.name);
        if (entry.is_folder()) {
            if (auto made = create_directories(output); !made)
                return fail(ErrorKind::Io, format_mkdir_error(made.error().message));
        } else if (auto written = write_entry_file(*stream, output); !written) {
            return written;
        }
        apply_mode(output, entry);
    }
    return {};
}

}  // namespace wavelark
