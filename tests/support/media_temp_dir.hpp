/*
 * Makes a uniquely named folder under the system temporary directory with mkdtemp and removes it
 * recursively when the object is destroyed; copying is deleted so only one object removes the
 * folder.
 */
#pragma once
// A fresh temporary folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace wavelark::testing {

class MediaTempDir {
public:
    MediaTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wavelark-media-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the pattern's own buffer, so the pattern then
        // holds the created folder's name.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~MediaTempDir() {
        std::error_code ec;
        // Restores owner access to the folder itself so that remove_all can still enter it if a
        // test took that access away; errors go into ec, so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    MediaTempDir(const MediaTempDir&) = delete;
    MediaTempDir& operator=(const MediaTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace wavelark::testing
