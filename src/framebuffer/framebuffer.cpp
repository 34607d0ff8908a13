/*
 * Sets up picture output. open_framebuffer maps the Linux framebuffer device through FbDevice, or,
 * when the device is forced off, cannot be opened or cannot be mapped, opens an emulator window
 * sized for the chosen TrimUI model. Drawing goes to the in-memory buffer; present_frame and
 * present_regions copy it to the window when there is one, otherwise to the mapping, clipped to
 * the mapping's length. release_framebuffer, also run by the destructor, undoes both and may run
 * more than once.
 */
#include "framebuffer/framebuffer.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/os/log.hpp"
#include "platform/formats/text.hpp"

namespace wavelark {
namespace {

constexpr size_t kDefaultWidth = 1280;
constexpr size_t kDefaultHeight = 720;

// An unset variable and a value that is not valid UTF-8 both count as absent.
std::optional<std::string> unicode_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// An optional leading plus sign, then only decimal digits that fit a machine word.
std::optional<size_t> parse_scale(const std::optional<std::string>& value) {
    // Examples: "2", "+2" and "002" give 2; "-2", " 2", "2x" and values too large for size_t give
    // nothing.
    if (!value || value->empty()) return std::nullopt;
    std::string_view digits = *value;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    size_t parsed = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return parsed;
}

void open_emulator_window(Framebuffer& fb, const FramebufferEnv& env) {
    const auto scale_value = parse_scale(env.trimui_scale);
    // Only a parsed value of exactly 2 doubles the window; anything else, including no value,
    // gives scale 1.
    const uint32_t scale = scale_value == 2u ? 2 : 1;
    // The label follows the buffer width, so it names the Brick only when the width is 1024.
    const std::string label = fb.width == 1024 ? "TrimUI Brick (1024x768)" : "TrimUI Smart Pro (1280x720)";
    const std::string title = "[TrimUI Emulator] " + label + " - Wavelark (F12: Screenshot)";
    log_line("[Framebuffer] Created Emulator Window: " + label + " (Scale: " + std::to_string(scale_value.value_or(1)) +
             "x)");
    auto window =
        open_window(title, static_cast<uint32_t>(fb.width), static_cast<uint32_t>(fb.height), scale, env.clock);
    if (!window) {
        log_line("[Framebuffer] Error opening window: " + window.error().message);
        // On failure there is neither window nor mapping, and the present calls then do nothing.
        return;
    }
    fb.window = std::move(*window);
}

}  // namespace

bool simulator_forced(const FramebufferEnv& env) {
    const auto& value = env.trimui_simulator;
    // "1", or "true" in any letter case, forces the simulator; any other value does not.
    return value && (*value == "1" || to_lower_unicode(*value) == "true");
}

FramebufferEnv framebuffer_env_from_process(const std::string& device_path, std::shared_ptr<MonotonicClock> clock) {
    FramebufferEnv env;
    env.clock = std::move(clock);
    env.device = make_linux_fb_device();
    env.device_path = device_path;
    env.trimui_device = unicode_env("TRIMUI_DEVICE");
    env.trimui_simulator = unicode_env("TRIMUI_SIMULATOR");
    env.trimui_scale = unicode_env("TRIMUI_SCALE");
    return env;
}

std::unique_ptr<Framebuffer> open_framebuffer(const FramebufferEnv& env) {
    auto fb = std::make_unique<Framebuffer>();
    fb->device = env.device;
    // "brick" in any letter case picks 1024x768 defaults; any other or missing value picks
    // 1280x720.
    const bool brick = env.trimui_device && to_lower_unicode(*env.trimui_device) == "brick";
    fb->width = brick ? 1024 : kDefaultWidth;
    fb->height = brick ? 768 : kDefaultHeight;

    std::string open_error;
    int fd = -1;
    if (simulator_forced(env)) {
        open_error = "Forced simulator mode";
    } else if (auto opened = fb->device->open(env.device_path)) {
        fd = *opened;
    } else {
        open_error = opened.error().message;
    }

    if (fd < 0) {
        log_line("[Framebuffer] Notice: Could not open " + env.device_path + " (" + open_error +
                 "). Initializing Desktop Simulator mode.");
        // Four bytes per pixel with no row padding, e.g. a width of 1280 gives a stride of 5120.
        fb->stride = fb->width * 4;
    } else {
        FbScreenInfo var;
        uint32_t line_length = 0;
        uint32_t smem_len = 0;
        fb->device->query(fd, var, line_length, smem_len);
        // Panning to the origin makes the start of the mapped memory the visible top-left, where
        // the copy code puts row 0.
        if (var.xoffset != 0 || var.yoffset != 0) fb->device->pan_to_origin(fd);
        // The device's size replaces the defaults only when both dimensions are reported; a failed
        // query leaves zeros and keeps the defaults.
        if (var.xres != 0 && var.yres != 0) {
            fb->width = var.xres;
            fb->height = var.yres;
        }
        fb->stride = line_length != 0 ? line_length : fb->width * 4;
        // A reported memory length of zero skips mapping and is handled like a failed map.
        uint8_t* mapping = smem_len != 0 ? fb->device->map(fd, smem_len) : nullptr;
        if (mapping == nullptr) {
            log_line("[Framebuffer] Warning: mmap " + env.device_path + " failed. Running in emulator mode.");
            // Closed here because fb->fd stays -1, so release_framebuffer would never close this
            // descriptor.
            fb->device->close(fd);
            fb->stride = fb->width * 4;
        } else {
            fb->mapping = mapping;
            fb->mapping_len = smem_len;
            fb->fd = fd;
            log_line("[Framebuffer] Mapped " + env.device_path + ": " + std::to_string(fb->width) + "x" +
                     std::to_string(fb->height) + " stride: " + std::to_string(fb->stride) + " bytes");
        }
    }

    // Sized only now, after the device may have changed width and height.
    fb->buffer.assign(fb->width * fb->height, kInitialPixel);
    if (fb->mapping == nullptr) open_emulator_window(*fb, env);
    return fb;
}

void present_frame(Framebuffer& fb) {
    if (fb.window) {
        fb.window->update(fb.buffer.data(), static_cast<uint32_t>(fb.width), static_cast<uint32_t>(fb.height));
        return;
    }
    if (fb.mapping == nullptr) return;
    const size_t row_bytes = fb.width * 4;
    const auto* source = reinterpret_cast<const uint8_t*>(fb.buffer.data());
    // Never write past the mapping, even on a device whose memory is smaller than it claims.
    if (fb.stride == row_bytes) {
        // Unpadded rows give the buffer and mapping one layout, so a single copy does, e.g.
        // 1280x720 copies 3,686,400 bytes or mapping_len if that is less.
        std::memcpy(fb.mapping, source, std::min(row_bytes * fb.height, fb.mapping_len));
        return;
    }
    for (size_t y = 0; y < fb.height; ++y) {
        const size_t offset = y * fb.stride;
        // Padded rows land at y times stride; copying stops at the first row starting past the
        // mapping, and the row that straddles its end is cut short.
        if (offset >= fb.mapping_len) break;
        std::memcpy(fb.mapping + offset, source + y * row_bytes, std::min(row_bytes, fb.mapping_len - offset));
    }
}

void present_regions(Framebuffer& fb, std::span<const CanvasRect> regions) {
    if (fb.window) {
        std::vector<WindowRect> rects;
        for (const CanvasRect& r : regions) {
            // Corner coordinates become an origin plus width and height for the window.
            if (!r.empty()) rects.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        }
        fb.window->update_rects(fb.buffer.data(), static_cast<uint32_t>(fb.width), static_cast<uint32_t>(fb.height), rects);
        return;
    }
    if (fb.mapping == nullptr) return;
    // Whole rows, each row once: the rows of the regions merged where they meet or overlap.
    std::vector<std::pair<size_t, size_t>> rows;
    for (const CanvasRect& r : regions) {
        if (r.empty()) continue;
        // Negative y is clamped to 0 and the end capped at the height; a region starting below the
        // screen gives first past end and copies nothing.
        rows.emplace_back(static_cast<size_t>(std::max(r.y0, 0)), std::min(static_cast<size_t>(std::max(r.y1, 0)), fb.height));
    }
    std::sort(rows.begin(), rows.end());
    const size_t row_bytes = fb.width * 4;
    const auto* source = reinterpret_cast<const uint8_t*>(fb.buffer.data());
    size_t next = 0;  // rows before this one are copied
    for (const auto& [first, end] : rows) {
        // Example: rows [10,20) and [15,30) copy 10 to 19, then resume at 20 because next is 20,
        // so no row is copied twice. Whole rows are copied whatever the regions' x extent.
        for (size_t y = std::max(first, next); y < end; ++y) {
            const size_t offset = y * fb.stride;
            // The rows are in ascending order, so once one starts past the mapping every later one
            // does too.
            if (offset >= fb.mapping_len) return;
            std::memcpy(fb.mapping + offset, source + y * row_bytes, std::min(row_bytes, fb.mapping_len - offset));
        }
        next = std::max(next, end);
    }
}

void present_unchanged_frame(Framebuffer& fb) {
    // Nothing is copied: with a window only its events are handled, and on the device path the
    // mapping still holds the last frame.
    if (fb.window) fb.window->poll_events();
}

// Always false on the device path.
bool shown_picture_lost(Framebuffer& fb) { return fb.window && fb.window->take_damaged(); }

void release_framebuffer(Framebuffer& fb) {
    if (fb.mapping != nullptr && fb.mapping_len > 0) {
        // The mapped memory is zeroed before unmapping, so the last frame does not stay in device
        // memory.
        std::memset(fb.mapping, 0, fb.mapping_len);
        fb.device->unmap(fb.mapping, fb.mapping_len);
    }
    // Reset even when nothing was mapped, so a second call, such as the destructor's after an
    // explicit release, finds nothing to free.
    fb.mapping = nullptr;
    fb.mapping_len = 0;
    fb.buffer.clear();
    // clear alone keeps the capacity; shrink_to_fit asks for the storage to be given back.
    fb.buffer.shrink_to_fit();
    if (fb.fd != -1) {
        fb.device->close(fb.fd);
        fb.fd = -1;
    }
    fb.window.reset();
}

// The source is left with a null mapping and -1 descriptor because its device pointer is moved out
// too: its destructor then releases nothing and never calls through the empty device.
Framebuffer::Framebuffer(Framebuffer&& other) noexcept
    : buffer(std::move(other.buffer)),
      width(other.width),
      height(other.height),
      mapping(std::exchange(other.mapping, nullptr)),
      mapping_len(std::exchange(other.mapping_len, 0)),
      stride(other.stride),
      fd(std::exchange(other.fd, -1)),
      window(std::move(other.window)),
      device(std::move(other.device)) {}

Framebuffer::~Framebuffer() { release_framebuffer(*this); }

}  // namespace wavelark
