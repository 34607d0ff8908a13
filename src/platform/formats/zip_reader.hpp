#pragma once
// Reading ZIP archives: stored and deflated entries with their CRC-32 checked, encrypted entries
// refused, per-entry Unix or MS-DOS attributes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/result.hpp"

namespace wavelark {

struct ZipEntryInfo {
    std::string name;  // as stored, NUL bytes included
    uint16_t made_by = 0;  // "version made by": the host system in the high byte
    uint16_t flags = 0;    // general purpose bit flag
    uint16_t method = 0;   // 0 stored, 8 deflated
    uint32_t crc32 = 0;
    uint32_t external_attributes = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;

    bool encrypted() const { return (flags & 0x0001) != 0; }
    bool is_folder() const { return !name.empty() && name.back() == '/'; }
    // The Unix mode the entry records: from the upper 16 bits of the external attributes when made
    // on Unix, derived from the attribute bits when made on MS-DOS; none when the attributes are 0
    // or the archive was made on another system.
    std::optional<uint32_t> unix_mode() const;
};

class ZipReader;

// The decompressed bytes of one entry. Only one entry of a reader is open at a time.
class ZipEntryStream {
public:
    ZipEntryStream(ZipEntryStream&& other) noexcept;
    ZipEntryStream& operator=(ZipEntryStream&&) = delete;
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;
    ~ZipEntryStream();

    // Fills up to buffer.size() bytes; 0 at the end of the entry. At the end the CRC-32 of the
    // data is compared with the recorded one, and a mismatch is an error.
    Result<size_t> read(std::span<char> buffer);

private:
    friend class ZipReader;
    explicit ZipEntryStream(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
    bool finished_ = false;
};

class ZipReader {
public:
    // Opens the file and reads its end of central directory and central directory. A file that
    // cannot be opened fails as Io, one that is not a readable ZIP archive as BadData.
    static Result<ZipReader> open(const std::string& path);

    ZipReader(ZipReader&& other) noexcept;
    ZipReader& operator=(ZipReader&& other) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    ~ZipReader();

    // Entries in central-directory order.
    const std::vector<ZipEntryInfo>& entries() const { return entries_; }

    // Opens an entry for reading. Refuses encrypted entries, methods other than stored and
    // deflated, and entries whose local header is missing or damaged.
    Result<ZipEntryStream> open_entry(size_t index);

private:
    struct Position {
        uint64_t directory_offset;
        uint64_t file_number;
    };
    ZipReader() = default;
    void close();

    void* handle_ = nullptr;
    std::vector<ZipEntryInfo> entries_;
    std::vector<Position> positions_;
};

}  // namespace wavelark
