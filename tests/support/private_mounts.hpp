#pragma once
// The mounts of the test program's private namespace (see isolation.hpp): made in the process's own
// copy of the mount namespace, after unshare(CLONE_NEWNS).
#include <string>
#include <vector>

namespace wavelark::test {

// Makes every mount of this namespace private, so that nothing mounted in it reaches the machine.
// Inside a chroot whose root is not a mount point, the mount that holds that root is made private
// from the namespace's own root. False where neither can be done: nothing has then changed.
bool make_mounts_private();

// What the fresh /tmp must show of the old one: folders bound back at the same path (the checkout,
// the build, the working folder), and empty folders made anew (TMPDIR).
struct TmpPlan {
    std::vector<std::string> keep;
    std::vector<std::string> make;
};

// The plan for the given folders: those under /tmp, each once (none inside another), and `scratch`
// (TMPDIR) when it lies under /tmp too. False when one of `needed` is /tmp itself, which no private
// /tmp can show.
bool plan_private_tmp(const std::vector<std::string>& needed, const std::string& scratch, TmpPlan& plan);

// Mounts a fresh memory file system over /tmp that shows the plan's folders. The file system is
// made aside and moved into place, so that every kept folder is still in sight when it is bound.
// False, with /tmp unchanged, when a step fails.
bool mount_private_tmp(const TmpPlan& plan);

}  // namespace wavelark::test
