/*
 * Writes the back buffer to a PNG file. save_screenshot lowercases the path's extension, refuses
 * every extension but png with a BadData message, then turns each 0xAARRGGBB pixel into R, G, B, A
 * bytes for write_png. save_timestamped_screenshot names the file by whole seconds since the epoch
 * and tries the emulator folder before the working folder.
 */
#include "framebuffer/screenshot.hpp"

#include <chrono>

#include "platform/os/files.hpp"
#include "platform/formats/image_codec.hpp"
#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

// The text after the last "." of the last path component, unless that dot starts the component.
std::optional<std::string> path_extension(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // For "shots/a.b/img" the name is "img", so there is no extension; ".png" has none because its
    // dot comes first; "x.tar.PNG" gives "PNG".
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(name.substr(dot + 1));
}

}  // namespace

Result<> save_screenshot(const Framebuffer& fb, const std::string& path) {
    auto extension = path_extension(path);
    if (!extension) return fail(ErrorKind::BadData, "no image format for a path without an extension");
    // Only the comparisons use the lowered text; the last message quotes the extension as written.
    const std::string ext = to_lower_unicode(*extension);
    if (ext == "jpg" || ext == "jpeg")
        return fail(ErrorKind::BadData, "JPEG images cannot hold the four-channel RGBA pixels of the screen");
    if (ext != "png") {
        static constexpr const char* kOtherFormats[] = {"gif", "bmp", "ico", "tif", "tiff", "webp", "tga", "dds",
                                                        "pbm", "pgm", "ppm", "pam", "ff", "exr", "hdr", "avif", "qoi"};
        for (const char* other : kOtherFormats) {
            if (ext == other) return fail(ErrorKind::BadData, "writing " + ext + " images is not supported");
        }
        return fail(ErrorKind::BadData, "no image format for the extension \"" + *extension + "\"");
    }
    RgbaImage image;
    image.width = static_cast<uint32_t>(fb.width);
    image.height = static_cast<uint32_t>(fb.height);
    image.pixels.resize(size_t(image.width) * image.height * 4);
    uint8_t* out = image.pixels.data();
    // Bits 16..23 become red, 8..15 green, 0..7 blue and 24..31 alpha: 0xFF102030 gives the bytes
    // 10 20 30 FF.
    for (uint32_t p : fb.buffer) {
        *out++ = static_cast<uint8_t>(p >> 16);
        *out++ = static_cast<uint8_t>(p >> 8);
        *out++ = static_cast<uint8_t>(p);
        *out++ = static_cast<uint8_t>(p >> 24);
    }
    return write_png(path, image);
}

Result<std::string> save_timestamped_screenshot(const Framebuffer& fb) {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before the epoch gives screenshot_0.png.
    if (seconds < 0) seconds = 0;
    const std::string name = "screenshot_" + std::to_string(seconds) + ".png";
    (void)create_directories("emulator/screenshots");
    const std::string preferred = "emulator/screenshots/" + name;
    if (save_screenshot(fb, preferred)) return preferred;
    if (auto saved = save_screenshot(fb, name); !saved) return std::unexpected(saved.error());
    return name;
}

}  // namespace wavelark
