#pragma once
#include <string>

#include "framebuffer/framebuffer.hpp"
#include "platform/os/result.hpp"

namespace wavelark {

// Saves the back buffer; the format follows the path's extension, and only "png" (any case) works.
Result<> save_screenshot(const Framebuffer& fb, const std::string& path);

// F12 in the emulator window: "emulator/screenshots/screenshot_{seconds}.png", or the same name in
// the working folder when that fails. Returns the path written; when both saves failed, the second
// one's error.
Result<std::string> save_timestamped_screenshot(const Framebuffer& fb);

}  // namespace wavelark
