#pragma once
// Diagnostic lines: one event per line on standard error; the few result lines on standard output.
// Each line is written with a single write so lines from different threads never interleave.
#include <string_view>

namespace wavelark {

void log_line(std::string_view line);   // standard error
void print_line(std::string_view line); // standard output

}  // namespace wavelark
