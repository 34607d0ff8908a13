#pragma once
// Unpacking the update archive over the application's folder.
#include <optional>
#include <string>
#include <string_view>

namespace wavelark {

// Unpacks every entry of the archive into the folder; none on success, else the text of the first
// failure (entries written before it stay). Entries whose names would leave the folder, and
// entries that would be written through a symbolic link, are skipped.
std::optional<std::string> extract_update_archive(const std::string& archive_path, const std::string& install_dir);

// "Lỗi tạo thư mục: {error}".
std::string format_mkdir_error(std::string_view error);

// False for names with a NUL, absolute names, and names whose ".." components climb above their
// start.
bool entry_name_stays_inside(std::string_view name);

// The mode given to an extracted path that records no Unix mode of its own: 0755 for paths under a
// "bin" folder and for shell scripts, none otherwise.
std::optional<unsigned> default_extracted_mode(std::string_view output_path);

}  // namespace wavelark
