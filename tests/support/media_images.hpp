#pragma once
// Small PNG and JPEG files made at test time, in memory.
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wavelark::test {

// PNG of the given colour type (PNG_COLOR_TYPE_*) and bit depth, written one row at a time:
// `row_at(y)` gives row y as the PNG stores it. `palette` is used for palette images.
inline std::string encode_png_rows(uint32_t width, uint32_t height, int color_type, int bit_depth,
                                   const std::function<const uint8_t*(uint32_t y)>& row_at,
                                   const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {}) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, width, height, bit_depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row_at(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// PNG from all its samples (16-bit samples most significant byte first).
inline std::string encode_png(uint32_t width, uint32_t height, int color_type, int bit_depth,
                              const std::vector<uint8_t>& samples, const std::vector<png_color>& palette = {},
                              const std::vector<uint8_t>& trns = {}) {
    const size_t row_bytes = samples.size() / height;
    return encode_png_rows(
        width, height, color_type, bit_depth, [&](uint32_t y) { return samples.data() + y * row_bytes; }, palette,
        trns);
}

// An all-black 8-bit RGBA PNG: even a huge one costs one row of memory to make, and compresses to
// about a thousandth of its decoded size.
inline std::string black_rgba_png(uint32_t width, uint32_t height) {
    const std::vector<uint8_t> row(size_t(width) * 4, 0);
    return encode_png_rows(width, height, PNG_COLOR_TYPE_RGBA, 8, [&row](uint32_t) { return row.data(); });
}

// Recomputes the CRC of the header chunk after a test changed its fields.
inline void fix_png_header_crc(std::string& png) {
    const auto crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
}

// 8-bit RGBA PNG.
inline std::string encode_rgba_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    return encode_png(width, height, PNG_COLOR_TYPE_RGBA, 8, rgba);
}

// JPEG from RGB samples (or grey samples when `gray`) with the encoder's subsampling, quality and
// flags (TJFLAG_PROGRESSIVE for a progressive file).
inline std::string encode_jpeg_as(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, bool gray,
                                  int subsampling, int quality, int flags) {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle, samples.data(), static_cast<int>(width), 0, static_cast<int>(height),
                               gray ? TJPF_GRAY : TJPF_RGB, &buffer, &size, subsampling, quality, flags);
    std::string out;
    if (rc == 0) out.assign(reinterpret_cast<const char*>(buffer), size);
    tjFree(buffer);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("JPEG encoding failed");
    return out;
}

// Baseline JPEG from RGB samples (or grey samples when `gray`), best quality, no subsampling.
inline std::string encode_jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& samples, bool gray = false) {
    return encode_jpeg_as(width, height, samples, gray, gray ? TJSAMP_GRAY : TJSAMP_444, 100, TJFLAG_ACCURATEDCT);
}

// What TurboJPEG makes of a JPEG, in grey or RGB as the file stores it, with the exact transform;
// pixels it gives with a warning count, a fatal error gives nothing.
inline std::vector<uint8_t> turbojpeg_pixels(const std::string& jpeg) {
    tjhandle handle = tjInitDecompress();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    int width = 0, height = 0, subsampling = -1, colorspace = -1;
    std::vector<uint8_t> pixels;
    if ((tjDecompressHeader3(handle, data, jpeg.size(), &width, &height, &subsampling, &colorspace) == 0 ||
         tjGetErrorCode(handle) == TJERR_WARNING) &&
        width > 0 && height > 0) {
        const bool gray = colorspace == TJCS_GRAY;
        pixels.resize(size_t(width) * size_t(height) * (gray ? 1 : 3));
        if (tjDecompress2(handle, data, jpeg.size(), pixels.data(), width, 0, height, gray ? TJPF_GRAY : TJPF_RGB,
                          TJFLAG_ACCURATEDCT) != 0 &&
            tjGetErrorCode(handle) == TJERR_FATAL)
            pixels.clear();
    }
    tjDestroy(handle);
    return pixels;
}

// The offset of the first marker `code` (0xFF then the code) after the start of image.
inline size_t jpeg_marker_at(const std::string& jpeg, uint8_t code) {
    const size_t at = jpeg.find(std::string{'\xff', static_cast<char>(code)}, 2);
    if (at == std::string::npos) throw std::runtime_error("marker missing");
    return at;
}

inline std::string inserted(std::string file, size_t at, const std::string& bytes) { return file.insert(at, bytes); }

// The first `percent` per cent of a file, as a download cut off part way leaves it.
inline std::string cut_at(const std::string& file, size_t percent) { return file.substr(0, file.size() * percent / 100); }

// A JPEG that draws a warning (junk before its quantisation tables) and then a fatal error: its frame
// header sends the first component to quantisation table 3, which the file never defines.
inline std::string jpeg_warning_then_fatal(const std::string& clean) {
    std::string file = inserted(clean, jpeg_marker_at(clean, 0xdb), "junk");
    // The frame header: marker, length, precision, height, width, component count, then per
    // component its id, sampling factors and table.
    file[jpeg_marker_at(file, 0xc0) + 12] = 3;
    return file;
}

// A 3000x3000 progressive JPEG of about 0.3 MB without chroma subsampling: the largest cover the
// program decodes, and the one whose decoder holds the most (every coefficient of the image).
inline std::string large_progressive_jpeg() {
    constexpr int kSide = 3000;
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / kSide);
            p[1] = static_cast<uint8_t>(y * 255 / kSide);
            p[2] = static_cast<uint8_t>(((x / 150) + (y / 150)) % 2 * 200);
        }
    return encode_jpeg_as(kSide, kSide, rgb, false, TJSAMP_444, 85, TJFLAG_PROGRESSIVE);
}

// Every pixel a different colour, so that sampled positions can be told apart: R = x, G = y.
inline std::vector<uint8_t> coordinate_rgb(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>((x + y) & 0xff);
        }
    return rgb;
}

}  // namespace wavelark::test
