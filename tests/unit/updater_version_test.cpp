/*
 * Checks version parsing and comparison on table rows. parse_version_numbers reads each run of
 * ASCII digits as one number and treats every other byte as a separator; a run too large for 32
 * bits is dropped, not clamped. is_newer_version compares the two lists position by position,
 * padding the shorter list with zeros.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/version.hpp"

namespace wavelark {
namespace {

struct ParseCase {
    std::string text;
    std::vector<uint32_t> numbers;
};

TEST(UpdaterVersion, ParsesNumbersSeparatedByAnyNonDigit) {
    const std::vector<ParseCase> cases = {
        {"1.3.5", {1, 3, 5}},
        {"v2.0-rc3", {2, 0, 3}},
        {"1..2", {1, 2}},
        {"", {}},
        {"beta", {}},
        {"01.03.06", {1, 3, 6}},
        {"  7 8\t9 ", {7, 8, 9}},
        {"1\xC3\xA9" "2", {1, 2}},  // a non-ASCII letter separates too
        {"4294967295", {4294967295u}},
        {"4294967296.1", {1}},                // one past the 32-bit range is dropped, not clamped
        {"2.99999999999999999999999.3", {2, 3}},  // far past 64 bits as well
        {"0000000000000000000012", {12}},     // many leading zeros still fit
        {"1.3.5.0", {1, 3, 5, 0}},
        {"\xD9\xA3.1", {1}},  // Arabic-Indic digits are not ASCII digits
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_numbers(c.text), c.numbers) << "text: " << c.text;
}

struct CompareCase {
    std::string latest;
    std::string current;
    bool newer;
};

TEST(UpdaterVersion, ComparesNumericallyWithMissingPositionsAsZero) {
    const std::vector<CompareCase> cases = {
        {"1.3.5", "1.3.5", false},   {"1.3.6", "1.3.5", true},     {"1.4", "1.3.5", true},
        {"1.3", "1.3.5", false},     {"01.03.06", "1.3.5", true},  {"1.3.5.0", "1.3.5", false},
        {"1.10", "1.9", true},       {"1.9", "1.10", false},       {"2", "1.3.5", true},
        {"", "1.3.5", false},        {"latest", "1.3.5", false},   {"1.3.5.1", "1.3.5", true},
        {"1.2.9", "1.3.5", false},   {"v1.3.5-beta", "1.3.5", false}, {"v1.3.5-rc1", "1.3.5", true},
        {"4294967295", "1.3.5", true}, {"1.3.4294967296", "1.3.5", false},  // dropped number: 1.3 < 1.3.5
        {"0.0.1", "", true},         {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_newer_version(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
}

}  // namespace
}  // namespace wavelark
