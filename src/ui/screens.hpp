#pragma once
// The whole screen of one frame: the browser in every mode, then the now-playing screen over all of
// it or the search keyboard over part of it. Called with the covers lock held.
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/player_view.hpp"
#include "graphics/graphics.hpp"
#include "records/cover_image.hpp"
#include "records/lyric_line.hpp"
#include "ui/app_state.hpp"
#include "ui/screen_layout.hpp"

namespace wavelark {

using CoverImages = std::unordered_map<std::string, CoverImage>;

// The loaded cover of that URL, none while it is not loaded.
inline const CoverImage* find_cover(const CoverImages& covers, const std::string& url) {
    const auto found = covers.find(url);
    return found == covers.end() ? nullptr : &found->second;
}

// `now` is the instant the karaoke clock reads the player against. Covers keep their scaled pixels
// in the drawing context while the map's store count stays the same. The same as
// advance_lyrics_scroll followed by paint_screen.
// `update_server` is the update server's base URL, shown on the update page.
void draw_screen(Graphics& graphics, const ScreenLayout& layout, AppState& state, const PlayerView& player, std::string_view update_server,
                 const CoverMap& covers, PlayerView::Instant now);
// The frame's one change of the screen state: the karaoke list eases its scroll one step toward
// the current line, when it is shown.
void advance_lyrics_scroll(AppState& state, const PlayerView& player, PlayerView::Instant now);
// Paints the whole screen from the state, changing nothing but the back buffer.
void paint_screen(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player, std::string_view update_server,
                  const CoverMap& covers, PlayerView::Instant now);
// Paints the screen as paint_screen does, but only inside each of the regions: the pixels
// outside them are left as they are.
void paint_screen_regions(Graphics& graphics, const ScreenLayout& layout, const AppState& state,
                          const PlayerView& player, std::string_view update_server, const CoverMap& covers,
                          PlayerView::Instant now, std::span<const CanvasRect> regions);
// The lines of the karaoke list when the frame shows it (the lyrics view with lines of a shown
// track), else null.
const std::vector<LyricLine>* karaoke_lines_shown(const AppState& state, const PlayerView& player);
// A cover scaled to w x h at (x, y) with corners rounded by r.
void draw_cover(Graphics& graphics, const CoverImage& cover, int x, int y, int w, int h, int r);

// Header, tabs, the cards of the current page or the update page, and the footer.
void draw_browser_screen(Graphics& graphics, const ScreenLayout& layout, const AppState& state,
                         const PlayerView& player, std::string_view update_server, const CoverImages& covers);
// The software-update page of the fourth tab (part of the browser screen).
void draw_update_page(Graphics& graphics, const UpdatePageLayout& layout, const AppState& state,
                      std::string_view update_server);
// The on-screen keyboard over the dimmed browser.
void draw_search_keyboard(Graphics& graphics, const ScreenLayout& layout, const AppState& state);
// The vinyl or lyrics view over the whole canvas.
void draw_now_playing(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
                      const CoverImages& covers, PlayerView::Instant now);

}  // namespace wavelark
