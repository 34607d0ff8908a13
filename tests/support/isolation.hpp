#pragma once
// Runs the test program inside a private PID and mount namespace (see test_main.cpp).
namespace wavelark::test {

// Moves the process into a new namespace and returns there, in a process that is not the
// namespace's init: the init stays behind to reap orphans and ends the namespace (every process
// left in it) when the tests end. The namespace has a fresh /tmp in which the working folder, the
// test program's folder, the program under test and the checkout stay where they are, also when
// they lie under /tmp. Where the machine refuses namespaces (no root rights), or its mounts cannot
// be kept from reaching the machine, returns at once and the tests run as they are.
void enter_private_namespace(int argc, char** argv);

// True when this test program runs inside its own namespace, with a private /tmp.
bool running_isolated();

}  // namespace wavelark::test
