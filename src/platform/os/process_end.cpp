#include "platform/os/process_end.hpp"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define WAVELARK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define WAVELARK_LEAK_CHECK 1
#endif
#endif

#ifdef WAVELARK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace wavelark {

void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef WAVELARK_LEAK_CHECK
    // Reports and ends the process with the sanitizer's own status when something leaked; what
    // the threads still running and the static objects hold counts as reachable.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

}  // namespace wavelark
