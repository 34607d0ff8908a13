#pragma once
// The terminal thread: standard input read byte by byte, each byte standing for itself. The
// terminal mode is left alone, so on a line-buffered terminal a line arrives when Enter is pressed.
#include "input/input.hpp"

namespace wavelark {

// Reads `fd` until end of input or a read error, sending the action of each byte that has one.
void terminal_input_loop(InputSender tx, int fd = 0);

}  // namespace wavelark
