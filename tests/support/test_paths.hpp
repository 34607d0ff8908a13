#pragma once
// Where the tests find the program under test and the checkout (the golden pictures): the build's
// own paths, or WAVELARK_TEST_PROGRAM and WAVELARK_TEST_SOURCE_DIR when a copy of the tests runs
// from another folder (scripts/test-from-tmp.sh).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace wavelark::test {

inline std::string path_from_environment(const char* name, const char* built_in) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : built_in;
}

inline std::string program_under_test() { return path_from_environment("WAVELARK_TEST_PROGRAM", WAVELARK_BINARY); }

inline std::filesystem::path source_dir() {
    return path_from_environment("WAVELARK_TEST_SOURCE_DIR", WAVELARK_SOURCE_DIR);
}

inline std::filesystem::path golden_dir() { return source_dir() / "tests" / "golden"; }

}  // namespace wavelark::test
