/*
 * Reads ZIP archives through minizip, feeding it a file descriptor opened here through the
 * FdStream callbacks. ZipReader::open walks the central directory once and keeps each entry's
 * metadata and directory position. open_entry jumps back to a saved position and opens the entry
 * raw, so a ZipEntryStream receives the stored or deflated bytes and inflates them itself with
 * zlib. When the data ends, the stream checks its byte count and CRC-32 against the recorded ones.
 * Every stream reads through the reader's single minizip handle, so the reader must stay open
 * while a stream is read.
 */
#include "platform/formats/zip_reader.hpp"

#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <utility>

#include "platform/os/files.hpp"

namespace wavelark {
namespace {

// The host system sits in the high byte of the version-made-by field; the two method numbers are
// the ZIP codes for stored and deflate, the only ones open_entry accepts.
constexpr uint16_t kHostMsDos = 0;
constexpr uint16_t kHostUnix = 3;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// minizip reads through these callbacks so that the file is opened (and its error reported) by us
// and every read retries after an interruption.
struct FdStream {
    int fd = -1;
    int error = 0;
};

// The stream pointer passed to unzOpen2_64 arrives here in place of a file name and becomes
// minizip's stream handle; the mode is ignored.
voidpf fd_open(voidpf, const void* stream, int) { return const_cast<void*>(stream); }

uLong fd_read(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* s = static_cast<FdStream*>(stream);
    auto* out = static_cast<char*>(buffer);
    uLong done = 0;
    // Loops until the request is filled, so a short count means end of file or an error, and the
    // error is kept for fd_error.
    while (done < size) {
        ssize_t n = ::read(s->fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            s->error = errno;
            break;
        }
        if (n == 0) break;
        done += static_cast<uLong>(n);
    }
    return done;
}

// The archive is only read, so any write fails with EBADF.
uLong fd_write(voidpf, voidpf stream, const void*, uLong) {
    static_cast<FdStream*>(stream)->error = EBADF;
    return 0;
}

ZPOS64_T fd_tell(voidpf, voidpf stream) {
    off_t at = ::lseek(static_cast<FdStream*>(stream)->fd, 0, SEEK_CUR);
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long fd_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) whence = SEEK_CUR;
    if (origin == ZLIB_FILEFUNC_SEEK_END) whence = SEEK_END;
    if (offset > static_cast<ZPOS64_T>(LLONG_MAX)) return -1;
    auto* s = static_cast<FdStream*>(stream);
    if (::lseek(s->fd, static_cast<off_t>(offset), whence) < 0) {
        s->error = errno;
        return -1;
    }
    return 0;
}

// Closing also frees the FdStream, so its lifetime ends with minizip's close, whether from
// ZipReader::close or from a failed unzOpen2_64.
int fd_close(voidpf, voidpf stream) {
    auto* s = static_cast<FdStream*>(stream);
    int rc = ::close(s->fd);
    delete s;
    return rc;
}

int fd_error(voidpf, voidpf stream) { return static_cast<FdStream*>(stream)->error; }

// Turns minizip codes, and the zlib codes passed in by inflate_some, into messages; an unknown
// code keeps its number.
std::string unz_error_text(int code) {
    switch (code) {
        case UNZ_ERRNO:
            return "I/O error while reading the archive";
        case UNZ_EOF:
            return "unexpected end of the archive";
        case UNZ_PARAMERROR:
            return "invalid request";
        case UNZ_BADZIPFILE:
            return "damaged archive";
        case UNZ_INTERNALERROR:
            return "internal error of the ZIP reader";
        case UNZ_CRCERROR:
            return "CRC-32 mismatch";
        case Z_DATA_ERROR:
            return "damaged compressed data";
        case Z_MEM_ERROR:
            return "out of memory";
        default:
            return "ZIP reader error " + std::to_string(code);
    }
}

// An entry read as its raw stored or deflated bytes, inflated here: the recorded size bounds the
// output, so an entry whose data runs on past it is cut off at the first byte beyond and fails
// instead of filling the disk.
struct OpenEntry {
    unzFile file;
    bool deflated;
    uint32_t expected_crc;
    uint64_t expected_size;
    // These hold the running CRC-32 and the count of bytes handed to the caller, which are
    // compared with expected_crc and expected_size when the data ends.
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t size = 0;
    z_stream inflater{};
    bool inflater_ready = false;
    // input_done: the raw reader returned 0. stream_end: inflate reported the end of the deflate
    // stream.
    bool input_done = false;
    bool stream_end = false;
    std::vector<Bytef> input = std::vector<Bytef>(16384);

    ~OpenEntry() {
        if (inflater_ready) inflateEnd(&inflater);
    }
};

// Raw bytes of the entry; 0 at their end.
Result<size_t> read_raw(OpenEntry& entry, void* buffer, size_t size) {
    // unzReadCurrentFile takes an unsigned length, so larger requests are cut to UINT_MAX; in raw
    // mode it returns the entry's bytes as stored, compressed or not.
    unsigned chunk = size > UINT_MAX ? UINT_MAX : static_cast<unsigned>(size);
    int got = unzReadCurrentFile(entry.file, buffer, chunk);
    if (got < 0) return fail(ErrorKind::BadData, unz_error_text(got));
    return static_cast<size_t>(got);
}

// Decompressed bytes into `out`, at most `limit`; 0 once the deflate stream has ended.
Result<size_t> inflate_some(OpenEntry& entry, char* out, size_t limit) {
    z_stream& zs = entry.inflater;
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = static_cast<uInt>(std::min<size_t>(limit, UINT_MAX));
    // Repeats until inflate has written at least one byte or the stream has ended, so a refill of
    // compressed input that yields no output is not taken for the end.
    while (zs.avail_out == limit && !entry.stream_end) {
        if (zs.avail_in == 0 && !entry.input_done) {
            auto got = read_raw(entry, entry.input.data(), entry.input.size());
            if (!got) return std::unexpected(got.error());
            entry.input_done = *got == 0;
            zs.next_in = entry.input.data();
            zs.avail_in = static_cast<uInt>(*got);
        }
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            entry.stream_end = true;
        } else if (rc == Z_BUF_ERROR && entry.input_done && zs.avail_in == 0) {
            return fail(ErrorKind::BadData, unz_error_text(Z_DATA_ERROR));  // the compressed data stops mid-stream
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            return fail(ErrorKind::BadData, unz_error_text(rc == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR));
        }
    }
    return limit - zs.avail_out;
}

}  // namespace

std::optional<uint32_t> ZipEntryInfo::unix_mode() const {
    // Zero attributes give no mode, and a Unix host keeps st_mode in the upper 16 bits. For
    // MS-DOS, bit 0x10 marks a directory, giving 040775, else a regular file 0100664 is used, and
    // bit 0x01 marks it read-only.
    if (external_attributes == 0) return std::nullopt;
    switch (made_by >> 8) {
        case kHostUnix:
            return external_attributes >> 16;
        case kHostMsDos: {
            uint32_t mode = (external_attributes & 0x10) != 0 ? 040775u : 0100664u;
            if ((external_attributes & 0x01) != 0) mode &= 0555u;
            return mode;
        }
        default:
            return std::nullopt;
    }
}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), finished_(other.finished_) {}

ZipEntryStream::~ZipEntryStream() {
    if (!handle_) return;
    auto* entry = static_cast<OpenEntry*>(handle_);
    // A finished stream has already closed the current file in read; an unfinished one, abandoned
    // or failed, is closed here.
    if (!finished_) unzCloseCurrentFile(entry->file);
    delete entry;
}

Result<size_t> ZipEntryStream::read(std::span<char> buffer) {
    if (!handle_) return fail(ErrorKind::BadData, "entry is not open");
    auto* entry = static_cast<OpenEntry*>(handle_);
    // Once the stream is finished, reads keep returning 0 without touching the entry.
    if (finished_ || buffer.empty()) return size_t{0};
    // Never more than one byte past the recorded size: that byte is enough to tell.
    const size_t limit = static_cast<size_t>(
        std::min<uint64_t>(buffer.size(), entry->expected_size - std::min(entry->expected_size, entry->size) + 1));
    // The limit is what remains of the recorded size plus one. With 10 bytes recorded and none
    // read, a 4096-byte buffer asks for 11; after all 10 it asks for 1, so any extra byte pushes
    // size past expected_size.
    auto got = entry->deflated ? inflate_some(*entry, buffer.data(), limit) : read_raw(*entry, buffer.data(), limit);
    if (!got) return got;
    if (*got > 0) {
        entry->size += *got;
        if (entry->size > entry->expected_size) return fail(ErrorKind::BadData, "entry is longer than recorded");
        entry->crc = crc32(entry->crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(*got));
        return *got;
    }
    // End of the data: the length and the checksum must be the recorded ones.
    finished_ = true;
    // The current file is closed before the checks, so minizip is left with no open entry even on
    // error; size and CRC failures are reported ahead of a close error.
    int closed = unzCloseCurrentFile(entry->file);
    if (entry->size != entry->expected_size) return fail(ErrorKind::BadData, "entry is shorter than recorded");
    if (static_cast<uint32_t>(entry->crc) != entry->expected_crc)
        return fail(ErrorKind::BadData, unz_error_text(UNZ_CRCERROR));
    if (closed != UNZ_OK) return fail(ErrorKind::BadData, unz_error_text(closed));
    return size_t{0};
}

Result<ZipReader> ZipReader::open(const std::string& path) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;

    // From here minizip owns the FdStream and frees it through fd_close.
    auto* stream = new FdStream{fd, 0};
    zlib_filefunc64_def functions{};
    functions.zopen64_file = fd_open;
    functions.zread_file = fd_read;
    functions.zwrite_file = fd_write;
    functions.ztell64_file = fd_tell;
    functions.zseek64_file = fd_seek;
    functions.zclose_file = fd_close;
    functions.zerror_file = fd_error;
    functions.opaque = nullptr;

    unzFile handle = unzOpen2_64(stream, &functions);
    if (!handle) {
        // minizip has closed the stream (and freed it through fd_close) on the way out.
        return fail(ErrorKind::BadData, "no end of central directory or damaged central directory");
    }
    ZipReader reader;
    // The handle is stored at once, so every failing return below closes it through the
    // destructor.
    reader.handle_ = handle;

    auto archive_error = [](std::string message) { return fail(ErrorKind::BadData, std::move(message)); };
    unz_global_info64 global{};
    if (int rc = unzGetGlobalInfo64(handle, &global); rc != UNZ_OK) return archive_error(unz_error_text(rc));
    if (global.number_entry == 0) return reader;

    int rc = unzGoToFirstFile(handle);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        // The first call only learns the name's length; the second fills a buffer of exactly that
        // size, so name holds no terminator.
        rc = unzGetCurrentFileInfo64(handle, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        if (rc != UNZ_OK) break;
        std::string name(info.size_filename, '\0');
        if (info.size_filename > 0) {
            rc = unzGetCurrentFileInfo64(handle, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                         nullptr, 0);
            if (rc != UNZ_OK) break;
        }
        unz64_file_pos position{};
        // The directory position lets open_entry jump straight to this entry later, without
        // walking the list again.
        rc = unzGetFilePos64(handle, &position);
        if (rc != UNZ_OK) break;

        ZipEntryInfo entry;
        entry.name = std::move(name);
        entry.made_by = static_cast<uint16_t>(info.version);
        entry.flags = static_cast<uint16_t>(info.flag);
        entry.method = static_cast<uint16_t>(info.compression_method);
        entry.crc32 = static_cast<uint32_t>(info.crc);
        entry.external_attributes = static_cast<uint32_t>(info.external_fa);
        entry.compressed_size = info.compressed_size;
        entry.uncompressed_size = info.uncompressed_size;
        reader.entries_.push_back(std::move(entry));
        reader.positions_.push_back({position.pos_in_zip_directory, position.num_of_file});
        rc = unzGoToNextFile(handle);
    }
    // A complete walk ends with UNZ_END_OF_LIST_OF_FILE; any other code, including one that broke
    // out of the loop above, fails the whole open.
    if (rc != UNZ_END_OF_LIST_OF_FILE) return archive_error(unz_error_text(rc));
    // A walk that finds a different number of entries than the directory's count is refused.
    if (reader.entries_.size() != global.number_entry) return archive_error("entry count does not match");
    return reader;
}

ZipReader::ZipReader(ZipReader&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      entries_(std::move(other.entries_)),
      positions_(std::move(other.positions_)) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
    if (this != &other) {
        // Closes this reader's own handle before taking the other's, so that handle is not leaked.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        entries_ = std::move(other.entries_);
        positions_ = std::move(other.positions_);
    }
    return *this;
}

ZipReader::~ZipReader() { close(); }

void ZipReader::close() {
    if (handle_) unzClose(static_cast<unzFile>(handle_));
    handle_ = nullptr;
}

Result<ZipEntryStream> ZipReader::open_entry(size_t index) {
    if (!handle_ || index >= entries_.size()) return fail(ErrorKind::BadData, "no such entry");
    const ZipEntryInfo& info = entries_[index];
    // These checks use only the saved metadata, so a refused entry never moves the handle.
    if (info.encrypted()) return fail(ErrorKind::BadData, "encrypted entries are not supported");
    if (info.method != kMethodStored && info.method != kMethodDeflated)
        return fail(ErrorKind::BadData, "unsupported compression method " + std::to_string(info.method));

    auto file = static_cast<unzFile>(handle_);
    unz64_file_pos position{positions_[index].directory_offset, positions_[index].file_number};
    if (int rc = unzGoToFilePos64(file, &position); rc != UNZ_OK) return fail(ErrorKind::BadData, unz_error_text(rc));
    int method = 0;
    int level = 0;
    // raw=1 makes minizip return the data without decompressing it, which read_raw and
    // inflate_some rely on.
    if (int rc = unzOpenCurrentFile2(file, &method, &level, /*raw=*/1); rc != UNZ_OK) {
        if (rc == UNZ_BADZIPFILE) return fail(ErrorKind::BadData, "missing or damaged local header");
        return fail(ErrorKind::BadData, unz_error_text(rc));
    }
    auto entry = std::make_unique<OpenEntry>(file, info.method == kMethodDeflated, info.crc32, info.uncompressed_size);
    if (entry->deflated) {
        // Negative window bits select raw deflate with no zlib header, which is how ZIP stores the
        // data.
        if (inflateInit2(&entry->inflater, -MAX_WBITS) != Z_OK) {
            // On this return the unique_ptr frees the entry while inflater_ready is still false,
            // so inflateEnd is not called.
            unzCloseCurrentFile(file);
            return fail(ErrorKind::BadData, unz_error_text(Z_MEM_ERROR));
        }
        entry->inflater_ready = true;
    }
    // The stream takes ownership of the entry and frees it in its destructor.
    return ZipEntryStream(entry.release());
}

}  // namespace wavelark
