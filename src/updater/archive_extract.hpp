#pragma once
// Unpacking the update archive over the application's folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace wavelark {

// What an update must leave free on the install folder's file system: the system lives on the same
// card and needs room to run.
inline constexpr uint64_t kInstallFreeReserveBytes = 64ull << 20;

// Unpacks every entry of the archive into the folder. On failure the error is the first one, its
// message the update page's text for it; entries written before it stay. An archive whose
// recorded sizes add up to more than the free space less `free_reserve_bytes` is refused before
// anything is written; an entry whose data runs past its recorded size is cut off there and fails.
// Entries whose names would leave the folder, and entries that would be written through a symbolic
// link, are skipped.
Result<> extract_update_archive(const std::string& archive_path, const std::string& install_dir,
                                uint64_t free_reserve_bytes = kInstallFreeReserveBytes);

// "Không đủ dung lượng trống: cần {needed} MB, chỉ còn {free} MB (phải chừa lại {reserve} MB)",
// sizes in whole MiB (the need rounded up, the free space down).
std::string format_free_space_error(uint64_t needed_bytes, uint64_t free_bytes, uint64_t reserve_bytes);

// "Lỗi tạo thư mục: {error}".
std::string format_mkdir_error(std::string_view error);

// False for names with a NUL, absolute names, and names whose ".." components climb above their
// start.
bool entry_name_stays_inside(std::string_view name);

// The mode given to an extracted path that records no Unix mode of its own: 0755 for paths under a
// "bin" folder and for shell scripts, none otherwise.
std::optional<unsigned> default_extracted_mode(std::string_view output_path);

}  // namespace wavelark
