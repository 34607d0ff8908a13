#pragma once
// Whole-file reads and writes, folders and small file-system queries.
#include <span>
#include <string>

#include "platform/result.hpp"

namespace wavelark {

Result<std::string> read_file(const std::string& path);
Result<> write_file(const std::string& path, std::string_view data);
// Writes a temporary file beside the target, then renames it over the target, so that an
// interrupted write never leaves a partial file behind.
Result<> write_file_atomic(const std::string& path, std::string_view data);
Result<> create_directories(const std::string& path);
bool path_exists(const std::string& path);
// The folder part of a path ("" when it has none).
std::string parent_folder(const std::string& path);

}  // namespace wavelark
