// The test program's entry. Each run of it (CTest starts one per test) first moves into a private
// PID and mount namespace where the machine allows it: the program under test, the real tools and
// the fake ones it starts can then signal no process outside the test, /proc shows only the test's
// own processes, and /tmp is a fresh memory file system that vanishes with the test, so fixed paths
// such as the background-play marker are the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/isolation.hpp"

int main(int argc, char** argv) {
    wavelark::test::enter_private_namespace(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
