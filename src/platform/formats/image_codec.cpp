/*
 * Decodes PNG through libpng, hands JPEG to read_jpeg, chooses between them by leading bytes, and
 * writes RGBA PNG files. Both PNG paths install the same handlers: on a fatal error libpng calls
 * png_error_handler, which stores the message in the caller's std::string and jumps back to the
 * caller's setjmp, where the library structures are freed and BadData is returned. PNG input comes
 * from memory through png_read_from_span, which advances an offset over the span.
 */
#include "platform/formats/image_codec.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/formats/jpeg_reader.hpp"

namespace wavelark {
namespace {

struct PngReadState {
    std::span<const uint8_t> bytes;
    size_t offset = 0;
    std::string error;
};

// The error pointer must be a std::string, as both create calls pass &error.
void png_error_handler(png_structp png, png_const_charp message) {
    auto* state = static_cast<std::string*>(png_get_error_ptr(png));
    if (state) *state = message;
    png_longjmp(png, 1);
}

// Warnings are ignored and decoding goes on.
void png_warning_handler(png_structp, png_const_charp) {}

void png_read_from_span(png_structp png, png_bytep out, png_size_t length) {
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    // A read past the span raises a libpng error, which jumps out like any other.
    if (state->offset + length > state->bytes.size()) png_error(png, "unexpected end of PNG data");
    std::memcpy(out, state->bytes.data() + state->offset, length);
    state->offset += length;
}

Result<DecodedImage> decode_png_native(std::span<const uint8_t> bytes, uint64_t max_decoded_bytes) {
    PngReadState state{bytes, 0, {}};
    std::string error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, png_error_handler, png_warning_handler);
    if (!png) return fail(ErrorKind::Io, "could not create PNG decoder");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(ErrorKind::Io, "could not create PNG decoder");
    }
    DecodedImage image;
    std::vector<png_bytep> rows;
    // Reached again with a nonzero value when a handler jumps; the library structures are freed
    // here because the normal path never gets that far.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(ErrorKind::BadData, error.empty() ? "invalid PNG data" : error);
    }
    png_set_read_fn(png, &state, png_read_from_span);
    // Raises libpng's own dimension caps so that the byte limit below decides which images are
    // refused.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int color = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Palettes and low-bit grey are expanded and transparency chunks become alpha; the info
    // updated below then gives the layout after these expansions.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    // Lets png_read_image assemble interlaced images across their passes into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int out_depth = png_get_bit_depth(png, info);
    if (channels < 1 || channels > 4 || (out_depth != 8 && out_depth != 16)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(ErrorKind::BadData, "unsupported PNG layout");
    }
    // For example, a 16-bit RGBA image 1000 pixels wide gives 1000 × 4 × 2 = 8000 bytes per row;
    // the limit is checked before anything is allocated for the samples.
    const uint64_t row_bytes = uint64_t(width) * uint64_t(channels) * uint64_t(out_depth / 8);
    if (row_bytes * height > max_decoded_bytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(ErrorKind::BadData, "image too large");
    }
    image.width = width;
    image.height = height;
    // Channel counts 1 to 4 map in order onto Gray, GrayAlpha, Rgb and Rgba.
    image.layout = static_cast<PixelLayout>(channels - 1);
    image.bits = static_cast<uint8_t>(out_depth);
    image.samples.resize(size_t(row_bytes * height));
    rows.resize(height);
    // Each row pointer points into the single samples buffer, so libpng writes the rows in place,
    // back to back.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.samples.data() + size_t(y) * size_t(row_bytes);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

}  // namespace

Result<DecodedImage> decode_image_native(std::span<const uint8_t> bytes, uint64_t max_decoded_bytes,
                                         const CancelToken* cancel) {
    // The PNG signature; data that matches neither this nor the JPEG check is refused as BadData.
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
        return decode_png_native(bytes, max_decoded_bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return read_jpeg(bytes, max_decoded_bytes, cancel);
    return fail(ErrorKind::BadData, "The image format could not be determined");
}

Result<> write_png(const std::string& path, const RgbaImage& image) {
    FILE* file = std::fopen(path.c_str(), "wbe");  // "e": close on exec
    if (!file) return fail(ErrorKind::Io, errno_text(errno));
    // Closes the file on every return, including the returns after an error jump.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_error_handler, png_warning_handler);
    if (!png) return fail(ErrorKind::Io, "could not create PNG encoder");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return fail(ErrorKind::Io, "could not create PNG encoder");
    }
    std::vector<png_const_bytep> rows(image.height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return fail(ErrorKind::BadData, error.empty() ? "PNG encoding failed" : error);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows lie width × 4 bytes apart in the pixel buffer; libpng only reads them, and the
    // const_cast below only matches its signature.
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + size_t(y) * image.width * 4;
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing before the close brings out buffered write errors; the close itself happens in
    // closer.reset().
    if (std::fflush(file) != 0 || std::ferror(file)) return fail(ErrorKind::Io, errno_text(errno));
    closer.reset();
    return {};
}

}  // namespace wavelark
