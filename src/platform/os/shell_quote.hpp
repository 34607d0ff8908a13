#pragma once
// Quoting of values that go into a shell command line, so that no value can change the command.
#include <string>
#include <string_view>

namespace wavelark {

// The value in single quotes; each single quote inside becomes '\'' (close, escaped quote, reopen).
std::string shell_quote(std::string_view value);
// The value as it stands when it holds only characters the shell takes literally, else quoted.
// Used for built-in paths so that the usual values keep their plain form.
std::string shell_word(std::string_view value);

}  // namespace wavelark
