#pragma once
// The program's one output surface: a back buffer in main memory into which every screen is drawn,
// shown on the device's framebuffer, in the desktop emulator window, or nowhere (headless).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framebuffer/fb_device.hpp"
#include "platform/os/clock.hpp"
#include "platform/window/window.hpp"

namespace wavelark {

inline constexpr uint32_t kInitialPixel = 0xff0f0f0f;

// Columns x0..x1 - 1 of rows y0..y1 - 1; empty when x1 <= x0 or y1 <= y0.
struct CanvasRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool contains_row(int y) const { return y >= y0 && y < y1 && x1 > x0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

struct Framebuffer {
    Framebuffer() = default;
    // The device mapping, its file and the window move along; the old record then releases nothing.
    Framebuffer(Framebuffer&& other) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    ~Framebuffer();  // release_framebuffer

    std::vector<uint32_t> buffer;  // 0xAARRGGBB, row-major
    size_t width = 0;
    size_t height = 0;
    uint8_t* mapping = nullptr;
    size_t mapping_len = 0;
    size_t stride = 0;
    int fd = -1;
    std::unique_ptr<Window> window;
    std::shared_ptr<FbDevice> device;  // the calls that reach the device; replaced by a double in tests
};

struct FramebufferEnv {
    std::shared_ptr<FbDevice> device;  // real device calls unless a test hands its own
    std::string device_path = "/dev/fb0";
    // Environment values as read; none when unset or not valid Unicode.
    std::optional<std::string> trimui_device;
    std::optional<std::string> trimui_simulator;
    std::optional<std::string> trimui_scale;
    std::shared_ptr<MonotonicClock> clock;  // paces the emulator window's updates
};

FramebufferEnv framebuffer_env_from_process(const std::string& device_path, std::shared_ptr<MonotonicClock> clock);
// TRIMUI_SIMULATOR is exactly "1", or "true" in any letter case.
bool simulator_forced(const FramebufferEnv& env);
std::unique_ptr<Framebuffer> open_framebuffer(const FramebufferEnv& env);
void present_frame(Framebuffer& fb);
// Shows only the regions of the back buffer anew: on the device the rows they span are copied, in
// the window only those rectangles are updated. The rest of the screen must already show the
// back buffer's pixels.
void present_regions(Framebuffer& fb, std::span<const CanvasRect> regions);
// For a frame whose picture is the one already shown: nothing is copied or shown, but the
// window's keys and close event are read as present_frame reads them.
void present_unchanged_frame(Framebuffer& fb);
// True once after the window lost the picture it showed (exposed, restored): show it again.
bool shown_picture_lost(Framebuffer& fb);
void release_framebuffer(Framebuffer& fb);

}  // namespace wavelark
