/*
 * Sets the allocator's mmap threshold through mallopt, but only where M_MMAP_THRESHOLD exists.
 */
#include "platform/os/allocator.hpp"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace wavelark {

void give_large_blocks_back_when_freed() {
#if defined(M_MMAP_THRESHOLD)
    ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
#endif
}

}  // namespace wavelark
