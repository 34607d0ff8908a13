#pragma once
#include "framebuffer/framebuffer.hpp"
#include "input/input.hpp"

namespace wavelark {

// After the window update: sends Exit while the window is closed, otherwise this frame's keys as
// actions (F12 saves a screenshot instead). They go into the main task's own input channel, in
// order behind what the input threads sent so far, and are handled in the next frame's drain.
void handle_window_input(Framebuffer& fb, const InputSender& input_tx);

}  // namespace wavelark
