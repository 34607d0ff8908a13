#pragma once
// Whole-file reads and writes for tests, and line splitting of files and captured logs.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wavelark::test {

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The lines of a text without their newlines; a last line without one still counts.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

inline std::vector<std::string> read_lines(const std::string& path) { return split_lines(read_text_file(path)); }

}  // namespace wavelark::test
