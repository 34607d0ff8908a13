/*
 * Measures free space with statvfs and estimates what an unpacked archive will occupy, so that an
 * install is refused when it would eat into the reserve. Sums saturate at UINT64_MAX instead of
 * wrapping.
 */
#include "updater/install_space.hpp"

#include <sys/statvfs.h>

#include <string>

namespace wavelark {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

FreeSpace from_statvfs(const struct statvfs& fs) {
    // Free blocks are counted in f_frsize units. A zero f_frsize falls back to f_bsize, and when
    // both are zero the free bytes come out as 0 and the block size reported is 4096.
    const uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    return {uint64_t(fs.f_bavail) * unit, unit != 0 ? unit : 4096};
}

}  // namespace

std::string format_free_space_error(uint64_t needed_bytes, uint64_t free_bytes, uint64_t reserve_bytes) {
    constexpr uint64_t kMiB = 1u << 20;
    const uint64_t needed = needed_bytes / kMiB + (needed_bytes % kMiB != 0 ? 1 : 0);
    return "Không đủ dung lượng trống: cần " + std::to_string(needed) + " MB, chỉ còn " +
           std::to_string(free_bytes / kMiB) + " MB (phải chừa lại " + std::to_string(reserve_bytes / kMiB) + " MB)";
}

std::optional<FreeSpace> free_space_at(const std::string& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return std::nullopt;
    return from_statvfs(fs);
}

std::optional<FreeSpace> free_space_of(int fd) {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return std::nullopt;
    return from_statvfs(fs);
}

uint64_t round_up_to_block(uint64_t bytes, uint64_t block_bytes) {
    if (block_bytes == 0) return bytes;
    const uint64_t blocks = bytes / block_bytes + (bytes % block_bytes != 0 ? 1 : 0);
    // For example, 5000 bytes in 4096-byte blocks is 2 blocks, or 8192 bytes; a block count whose
    // product would overflow gives UINT64_MAX.
    return blocks > UINT64_MAX / block_bytes ? UINT64_MAX : blocks * block_bytes;
}

uint64_t planned_install_bytes(const std::vector<ZipEntryInfo>& entries, uint64_t block_bytes) {
    uint64_t total = 0;
    for (const auto& entry : entries) {
        const uint64_t data = entry.is_folder() ? block_bytes : round_up_to_block(entry.uncompressed_size, block_bytes);
        total = saturating_add(total, saturating_add(data, kEntryAllowanceBytes));
    }
    return total;
}

Result<> check_room(const FreeSpace& space, uint64_t needed, uint64_t reserve) {
    // Comparing free space against the reserve first keeps the subtraction from wrapping when
    // space is already below the reserve.
    if (space.free_bytes >= reserve && space.free_bytes - reserve >= needed) return {};
    return fail(ErrorKind::Io, format_free_space_error(needed, space.free_bytes, reserve));
}

}  // namespace wavelark
