#pragma once
// Colours shared by the screens (0xAARRGGBB).
#include <cstdint>

namespace wavelark::palette {

inline constexpr uint32_t kBackground = 0xFF080B10;
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
inline constexpr uint32_t kGrey = 0xFF8A99AD;
inline constexpr uint32_t kCyan = 0xFF00E5FF;
inline constexpr uint32_t kGold = 0xFFFFD700;
inline constexpr uint32_t kLight = 0xFFD8D8D8;
inline constexpr uint32_t kDimText = 0xFF404D60;
inline constexpr uint32_t kTeal = 0xFF007788;
inline constexpr uint32_t kPanel = 0xFF141A24;
inline constexpr uint32_t kRaised = 0xFF1E2838;
inline constexpr uint32_t kBorder = 0xFF232D3F;
inline constexpr uint32_t kHeader = 0xFF0F141C;
inline constexpr uint32_t kCyanGlow = 0x4400E5FF;  // the glow around a cyan knob or marker
inline constexpr uint32_t kDeepCyan = 0xFF0099AA;  // quiet visualizer bars

}  // namespace wavelark::palette
