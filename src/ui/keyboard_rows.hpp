/*
 * Holds the search keyboard's labels as four fixed rows, the last one shorter, seen through spans
 * so KEYBOARD_ROWS[row][col] indexes them and each row's own size bounds its columns.
 */
#pragma once
// The search keyboard: four rows of key labels, indexed by keyboard_row and keyboard_col.
#include <array>
#include <span>
#include <string_view>

namespace wavelark {

inline constexpr std::array<std::string_view, 10> kKeyboardRow0{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
inline constexpr std::array<std::string_view, 10> kKeyboardRow1{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"};
inline constexpr std::array<std::string_view, 10> kKeyboardRow2{"A", "S", "D", "F", "G", "H", "J", "K", "L", "DEL"};
// Only nine keys here, so a column that is valid in rows 0 to 2 can be out of range in this row.
inline constexpr std::array<std::string_view, 9> kKeyboardRow3{"Z", "X", "C", "V", "B", "N", "M", "SPACE", "SEARCH"};

// Spans let rows of different lengths share one element type in one array.
inline constexpr std::array<std::span<const std::string_view>, 4> KEYBOARD_ROWS{
    std::span<const std::string_view>(kKeyboardRow0), std::span<const std::string_view>(kKeyboardRow1),
    std::span<const std::string_view>(kKeyboardRow2), std::span<const std::string_view>(kKeyboardRow3)};

}  // namespace wavelark
