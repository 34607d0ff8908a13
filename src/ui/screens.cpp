#include "ui/screens.hpp"

#include "graphics/kept_area.hpp"
#include "graphics/kept_images.hpp"

namespace wavelark {

void draw_cover(Graphics& graphics, const CoverImage& cover, int x, int y, int w, int h, int r) {
    // A stored cover is never changed in place, so its address names its pixels until the map's
    // next store.
    draw_kept_image(graphics, image_view(cover), &cover, x, y, w, h, r);
}

void draw_screen(Graphics& graphics, const ScreenLayout& layout, AppState& state, const PlayerView& player,
                 std::string_view update_server, const CoverMap& covers, PlayerView::Instant now) {
    advance_lyrics_scroll(state, player, now);
    paint_screen(graphics, layout, state, player, update_server, covers, now);
}

namespace {

void paint_all(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
               std::string_view update_server, const CoverMap& covers, PlayerView::Instant now) {
    if (state.mode == AppMode::NowPlaying) {
        // Its backdrop clears every pixel first, so the browser under it would never be seen.
        draw_now_playing(graphics, layout, state, player, covers.images, now);
    } else if (state.mode == AppMode::SearchKeyboard) {
        // The keyboard's opaque panel paints over the middle of the browser: that part is skipped.
        Canvas& canvas = graphics.canvas;
        const Box& panel = layout.keyboard.panel;
        const int r = layout.keyboard.radius;
        canvas.covered = {panel.x, panel.y + r, panel.x + panel.w, panel.y + panel.h - r};
        draw_browser_screen(graphics, layout, state, player, update_server, covers.images);
        canvas.covered = {};
        draw_search_keyboard(graphics, layout, state);
    } else {
        draw_browser_screen(graphics, layout, state, player, update_server, covers.images);
    }
}

}  // namespace

void paint_screen(Graphics& graphics, const ScreenLayout& layout, const AppState& state, const PlayerView& player,
                  std::string_view update_server, const CoverMap& covers, PlayerView::Instant now) {
    begin_kept_images(graphics, covers.stores);
    paint_all(graphics, layout, state, player, update_server, covers, now);
    end_kept_images(graphics);
    end_kept_area_frame(graphics);
}

void paint_screen_regions(Graphics& graphics, const ScreenLayout& layout, const AppState& state,
                          const PlayerView& player, std::string_view update_server, const CoverMap& covers,
                          PlayerView::Instant now, std::span<const CanvasRect> regions) {
    // The kept images and area stay as the last whole picture left them: a cover outside every region is
    // not drawn here, yet still shown.
    begin_kept_images(graphics, covers.stores);
    for (const CanvasRect& region : regions) {
        const ScopedClip clip(graphics.canvas, region);
        paint_all(graphics, layout, state, player, update_server, covers, now);
    }
}

}  // namespace wavelark
