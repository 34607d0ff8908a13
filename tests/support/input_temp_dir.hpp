/*
 * Creates a uniquely named folder under the system temporary folder when built and deletes it with
 * all its contents when destroyed; copying is disabled, so only one object owns the folder. file()
 * only joins a name to the path, and input_read_text reads a file back whole, byte for byte.
 */
#pragma once
// A temporary folder removed with everything in it when the test ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace wavelark::testing {

class InputTempDir {
public:
    InputTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wavelark-input-XXXXXX").string();
        // mkdtemp fills in the X characters in place, so the string's own buffer is passed and
        // then kept as the path.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~InputTempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing, so a folder that cannot be
        // removed stays behind without notice.
        std::filesystem::remove_all(path_, ec);
    }
    InputTempDir(const InputTempDir&) = delete;
    InputTempDir& operator=(const InputTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string input_read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace wavelark::testing
