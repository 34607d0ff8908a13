#pragma once
// Shared helpers of the fuzz targets: the input as text or bytes, or as what a pipe delivers.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wavelark::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const uint8_t> as_bytes(const uint8_t* data, size_t size) { return {data, size}; }

// The read end of a pipe that holds the input and then ends (-1 when no pipe could be made). The
// input must fit in one pipe buffer (64 KiB on Linux), as nothing reads while it is written.
inline int pipe_holding(const uint8_t* data, size_t size, int read_flags) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(ends[1], data + written, size - written);
        if (put <= 0) break;
        written += static_cast<size_t>(put);
    }
    ::close(ends[1]);
    if (read_flags != 0) (void)::fcntl(ends[0], F_SETFL, read_flags);
    return ends[0];
}

}  // namespace wavelark::fuzz
