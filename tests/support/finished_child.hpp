#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <utility>

#include "platform/os/process.hpp"

namespace wavelark::test {

// A child that has already exited, so the next poll of the player sees its end.
inline ChildProcess finished_child() {
    auto child = spawn_process({"/bin/sh", "-c", "exit 0"});
    EXPECT_TRUE(child);
    siginfo_t info;
    ::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOWAIT);
    return std::move(*child);
}

}  // namespace wavelark::test
