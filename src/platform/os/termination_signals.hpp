#pragma once
// A child that leads its own process group is out of reach of the terminal's Ctrl-C and of a
// signal sent to the program's group. When the program is ended by SIGINT, SIGTERM or SIGHUP, the
// group recorded here is ended too (SIGTERM and SIGCONT, 30 ms, then SIGKILL) before the program
// ends by that signal as it would without a handler. One group is recorded at a time.
#include <sys/types.h>

namespace wavelark {

// Records the group; the first call installs the handlers, which then stay for the whole run.
void end_group_on_termination(pid_t group);
// Forgets the group when it is the one recorded (its leader was reaped, or it is left running).
void forget_group_on_termination(pid_t group);

}  // namespace wavelark
