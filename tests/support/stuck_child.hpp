#pragma once
// qemu-user runs a fork of a threaded program as a plain fork of the emulator, and now and then the
// child stays stuck in it before it reaches exec: a run of a tool or of the program itself that
// never ends although nothing in it is wrong. Under qemu such a run is ended at its time limit and
// made once more; natively every run counts as it is.

namespace wavelark::test {

inline constexpr bool kUnderQemu = WAVELARK_TESTS_UNDER_QEMU != 0;

// How many times a run that never ended in time is made in all.
inline constexpr int kTriesOfAStuckRun = kUnderQemu ? 2 : 1;

}  // namespace wavelark::test
