#include "platform/formats/jpeg_reader.hpp"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace wavelark {
namespace {

// Why the library jumped out of a decode.
enum class JpegStop : uint8_t { Failed, OutOfData, Cancelled };

// One decode's library state and what the library's callbacks reach through `client_data`. Plain
// data only: the library jumps over the frames that fill it.
struct JpegSession {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    const CancelToken* cancel = nullptr;
    std::jmp_buf escape{};
    JpegStop stop = JpegStop::Failed;
    char message[JMSG_LENGTH_MAX]{};
};

JpegSession& session_of(j_common_ptr info) { return *static_cast<JpegSession*>(info->client_data); }

[[noreturn]] void leave(JpegSession& session, JpegStop why) {
    session.stop = why;
    std::longjmp(session.escape, 1);
}

// An error the library cannot go on from.
[[noreturn]] void on_fatal(j_common_ptr info) {
    JpegSession& session = session_of(info);
    info->err->format_message(info, session.message);
    leave(session, JpegStop::Failed);
}

// Warnings have negative levels, trace lines the others. When the data runs out the library makes
// up an end of image and fills the rest of the picture with grey, which must never pass for a
// whole cover; the other warnings are damage it read past (junk before a marker and the like).
void on_message(j_common_ptr info, int level) {
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        JpegSession& session = session_of(info);
        info->err->format_message(info, session.message);
        leave(session, JpegStop::OutOfData);
    }
    info->err->num_warnings += 1;
}

// The library calls this before each row it hands out and between the input passes of a
// progressive file, which it reads whole before the first row.
void on_progress(j_common_ptr info) {
    JpegSession& session = session_of(info);
    if (session.cancel != nullptr && session.cancel->cancelled()) leave(session, JpegStop::Cancelled);
}

// Releases the library's memory however the decode ends; a decompressor that was never created
// is all zero, which the library takes as nothing to release.
struct DecompressRelease {
    jpeg_decompress_struct& info;
    ~DecompressRelease() { jpeg_destroy_decompress(&info); }
};

// The two jump frames: the library jumps back into one of them on a fatal error, when the data
// runs out or when the decode is cancelled. Their locals are plain, so no jump passes a destructor.

bool read_header(JpegSession& session, std::span<const uint8_t> bytes) {
    if (setjmp(session.escape) != 0) return false;
    jpeg_create_decompress(&session.info);  // clears everything but `err` and `client_data`
    session.info.progress = &session.progress;
    jpeg_mem_src(&session.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&session.info, TRUE);
    return true;
}

bool read_rows(JpegSession& session, uint8_t* out, size_t row_bytes) {
    if (setjmp(session.escape) != 0) return false;
    jpeg_start_decompress(&session.info);
    if (size_t(session.info.output_width) * size_t(session.info.output_components) != row_bytes) {
        std::strcpy(session.message, "unexpected JPEG output size");
        return false;
    }
    while (session.info.output_scanline < session.info.output_height) {
        JSAMPROW row = out + size_t(session.info.output_scanline) * row_bytes;
        if (jpeg_read_scanlines(&session.info, &row, 1) != 1) {
            std::strcpy(session.message, "JPEG rows missing");
            return false;
        }
    }
    return true;
}

std::unexpected<Error> cancelled_error() { return fail(ErrorKind::Cancelled, "JPEG decoding cancelled"); }

std::unexpected<Error> stopped(const JpegSession& session) {
    if (session.stop == JpegStop::Cancelled) return cancelled_error();
    return fail(ErrorKind::BadData, session.message);
}

}  // namespace

Result<DecodedImage> read_jpeg(std::span<const uint8_t> bytes, uint64_t max_decoded_bytes,
                               const CancelToken* cancel) {
    JpegSession session;
    session.info.err = jpeg_std_error(&session.errors);
    session.errors.error_exit = on_fatal;
    session.errors.emit_message = on_message;
    session.info.client_data = &session;
    session.progress.progress_monitor = on_progress;
    session.cancel = cancel;
    const DecompressRelease release{session.info};

    // A decode that comes after the cancel allocates nothing.
    if (cancel != nullptr && cancel->cancelled()) return cancelled_error();
    if (!read_header(session, bytes)) return stopped(session);
    const uint32_t width = session.info.image_width;
    const uint32_t height = session.info.image_height;
    if (width == 0 || height == 0) return fail(ErrorKind::BadData, "invalid JPEG size");
    const bool gray = session.info.jpeg_color_space == JCS_GRAYSCALE;
    const uint32_t channels = gray ? 1 : 3;
    if (uint64_t(width) * uint64_t(height) * channels > max_decoded_bytes)
        return fail(ErrorKind::BadData, "image too large");

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.layout = gray ? PixelLayout::Gray : PixelLayout::Rgb;
    image.bits = 8;
    image.samples.resize(size_t(width) * size_t(height) * channels);
    session.info.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    session.info.dct_method = JDCT_ISLOW;  // the exact transform: the fast ones give other pixels
    if (!read_rows(session, image.samples.data(), size_t(width) * channels)) return stopped(session);
    return image;
}

}  // namespace wavelark
