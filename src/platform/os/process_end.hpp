#pragma once
// The program's last step. Some of its threads are never joined: the terminal and gamepad threads
// wait in reads that nothing interrupts, and a mixer thread may still be setting the codec. Ending
// through exit() would run static destructors and the libraries' exit-time cleanup (curl, OpenSSL)
// under them, so the process ends without either, once everything it owns has been released.

namespace wavelark {

// Flushes standard output and standard error, runs the leak check that exit() would have run in a
// sanitizer build, and ends the process with `status` without running destructors or exit handlers.
[[noreturn]] void end_process(int status);

}  // namespace wavelark
