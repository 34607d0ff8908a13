#pragma once
// qemu-user runs a fork of a threaded program as a plain fork of the emulator, and now and then the
// child stays stuck in it before it reaches exec: a run of a tool or of the program itself that
// never ends although nothing in it is wrong. Under qemu such a run is ended at its time limit and
// made once more; natively every run counts as it is.
#include <chrono>
#include <string>
#include <vector>

#include "platform/os/process.hpp"

namespace wavelark::test {

inline constexpr bool kUnderQemu = WAVELARK_TESTS_UNDER_QEMU != 0;

// run_process, made once more under qemu when the run never ended in time. A run that ended, well
// or badly, is never repeated.
inline Result<ProcessOutput> run_process_unless_stuck(const std::vector<std::string>& argv,
                                                      std::chrono::milliseconds timeout) {
    auto run = run_process(argv, *system_monotonic_clock(), timeout);
    if (kUnderQemu && run && run->timed_out) run = run_process(argv, *system_monotonic_clock(), timeout);
    return run;
}

}  // namespace wavelark::test
