#pragma once
// Unpacking the update archive over the application's folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/result.hpp"
#include "updater/install_space.hpp"  // format_free_space_error
#include "updater/install_step.hpp"

namespace wavelark {

// What an update must leave free on the install folder's file system: the system lives on the same
// card and needs room to run.
inline constexpr uint64_t kInstallFreeReserveBytes = 64ull << 20;

// Unpacks every entry of the archive into the folder, all or nothing: each file is written in the
// install's staging folder under its own name, and checked (length and CRC-32), and only when every
// entry has been written and checked are the entries renamed into place, recorded first in the
// install journal (see staged_install.hpp). On failure the error is the first one, its message the
// update page's text for it, and the folder is left as it was: the staging folder is removed. A
// failure once the journal is written leaves it for the next start to finish.
// An archive that would leave less than `free_reserve_bytes` free is refused before anything is
// written, its files counted in whole blocks of the file system plus an allowance per entry; a
// write that would eat into the reserve anyway (something else filled the card) stops the install.
// An entry whose data runs past its recorded size is cut off there and fails. Entries whose names
// would leave the folder, entries that would be written through a symbolic link, and entries with
// a name the install keeps for its staging and its journal (".wl-update-*", ".wl-update.journal")
// are skipped. The watcher is told of each step that changes the card (install_step.hpp).
Result<> extract_update_archive(const std::string& archive_path, const std::string& install_dir,
                                uint64_t free_reserve_bytes = kInstallFreeReserveBytes,
                                const InstallStepWatcher& watcher = {});

// "Lỗi tạo thư mục: {error}".
std::string format_mkdir_error(std::string_view error);

// False for names with a NUL, absolute names, and names whose ".." components climb above their
// start.
bool entry_name_stays_inside(std::string_view name);

// The mode given to an extracted path that records no Unix mode of its own: 0755 for paths under a
// "bin" folder and for shell scripts, none otherwise.
std::optional<unsigned> default_extracted_mode(std::string_view output_path);

}  // namespace wavelark
