#pragma once
// A folder's whole content as one comparable value, for tests that check a tree byte for byte.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/text_files.hpp"

namespace wavelark::test {

inline unsigned mode_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Everything below a folder, links not followed: each path with its kind, mode and content.
inline std::map<std::string, std::string> tree_of(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const std::string mode = std::to_string(mode_of(path));
        std::string& described = tree[entry.path().lexically_relative(folder).string()];
        if (entry.is_symlink()) {
            described = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            described = "folder " + mode;
        } else {
            described = "file " + mode + " " + read_text_file(path);
        }
    }
    return tree;
}

}  // namespace wavelark::test
