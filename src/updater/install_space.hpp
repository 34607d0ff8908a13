#pragma once
// The room an update takes on the install folder's file system, counted as that file system
// counts it: whole blocks per file, plus a little per entry for its name and bookkeeping.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/result.hpp"
#include "platform/formats/zip_reader.hpp"

namespace wavelark {

// Per entry, beyond its data blocks: its directory entry (a long name on a FAT card takes up to
// 21 slots of 32 bytes) and its record in the install journal.
inline constexpr uint64_t kEntryAllowanceBytes = 1024;

struct FreeSpace {
    uint64_t free_bytes = 0;   // available to this program
    uint64_t block_bytes = 0;  // the unit files are allocated in
};

// The file system's free space and block size; none when it cannot be asked.
std::optional<FreeSpace> free_space_at(const std::string& path);
std::optional<FreeSpace> free_space_of(int fd);

uint64_t round_up_to_block(uint64_t bytes, uint64_t block_bytes);

// What the entries take once unpacked: every file rounded up to whole blocks, a folder one block,
// and the allowance for each; added up without overflow.
uint64_t planned_install_bytes(const std::vector<ZipEntryInfo>& entries, uint64_t block_bytes);

// "Không đủ dung lượng trống: cần {needed} MB, chỉ còn {free} MB (phải chừa lại {reserve} MB)",
// sizes in whole MiB (the need rounded up, the free space down).
std::string format_free_space_error(uint64_t needed_bytes, uint64_t free_bytes, uint64_t reserve_bytes);

// Fails with the update page's text when `needed` would eat into the reserve.
Result<> check_room(const FreeSpace& space, uint64_t needed, uint64_t reserve);

}  // namespace wavelark
