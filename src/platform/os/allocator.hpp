#pragma once
// How the C library's allocator treats large blocks, set once at start-up.

namespace wavelark {

// Blocks from this size up get a mapping of their own, given back to the system when freed.
inline constexpr int kOwnMappingFromBytes = 256 * 1024;

// Call before any thread starts. Left alone, glibc raises this threshold to the size of each large
// block freed (up to 32 MiB), and blocks below it then come from the heap of the thread's arena,
// where they stay once freed: a cover decode's 27-54 MB buffers (the decoded pixels, and the whole
// coefficient arrays libjpeg keeps for a progressive JPEG) then stay with every worker thread that
// ever decoded one. The decoder's own buffers cannot be placed by us, so the threshold is fixed
// for all. Where the C library has no such setting it does nothing.
void give_large_blocks_back_when_freed();

}  // namespace wavelark
