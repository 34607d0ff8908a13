#pragma once
// The screen mode and the browser tab, one byte each.
#include <cstdint>

namespace wavelark {

enum class AppMode : uint8_t { List, NowPlaying, SearchKeyboard };
enum class BrowserTab : uint8_t { TopVietnam, Global, SearchResults, Update };
inline constexpr uint8_t kBrowserTabCount = 4;  // the tabs above, in their order on screen

}  // namespace wavelark
