// Draws one screen of the benchmark scenes a given number of times, for counting instructions
// where no benchmark library or callgrind runs (an ARM build under qemu): the difference
// between two frame counts is the cost of the frames alone. A `playing_` screen draws frames of
// play, 16 ms apart, each only where something moved since the frame before.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/draw_scenes.hpp"  // from the tests of the source folder measured

namespace wavelark {
namespace {

void setup(test::DrawFixture& f, std::string_view screen) {
    if (screen == "update_page" || screen == "playing_update_page") {
        f.state.tab = BrowserTab::Update;
        f.state.update_info = UpdateInfo{"1.3.5", "1.4.0", "", "Sửa lỗi và cải tiến giao diện", true};
        f.state.update_progress = UpdateProgress::UpdateFound;
        if (screen == "update_page") return;
    }
    f.fill_chart(50);
    f.add_covers({0, 1, 2, 3, 4, 5, 6, 7});
    f.state.selected = 2;
    f.state.frame_count = 42;
    f.play(f.state.list[1], 75);
    if (screen == "keyboard_overlay" || screen == "playing_keyboard") {
        f.state.mode = AppMode::SearchKeyboard;
        f.state.query = "SON TUNG";
    } else if (screen == "vinyl_view" || screen == "playing_vinyl_view") {
        f.state.mode = AppMode::NowPlaying;
    } else if (screen == "lyrics_view_30_lines" || screen == "playing_lyrics_view") {
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(test::sample_lyrics(30));
        f.play(f.state.list[1], 60);
        f.state.lyrics_scroll = 56.0f * 10;
    } else if (screen != "browser_8_covers" && screen != "playing_browser" && screen != "playing_update_page") {
        std::fprintf(stderr, "unknown screen %s\n", std::string(screen).c_str());
        std::exit(2);
    }
}

}  // namespace
}  // namespace wavelark

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCREEN FRAMES\n", argv[0]);
        return 2;
    }
    const std::string_view screen = argv[1];
    wavelark::test::DrawFixture f(1280, 720);
    wavelark::setup(f, screen);
    f.draw();  // fills the glyph caches and the kept covers
    const int frames = std::atoi(argv[2]);
    if (screen.starts_with("playing_")) {
        wavelark::FrameKey last = wavelark::frame_key(*f.graphics, f.layout, f.state, *f.player, f.covers, f.now);
        for (int i = 0; i < frames; ++i) f.draw_playing_frame(last);
        return 0;
    }
    for (int i = 0; i < frames; ++i) {
        ++f.state.frame_count;
        f.draw();
    }
    return 0;
}
