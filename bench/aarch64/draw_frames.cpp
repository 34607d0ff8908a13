// Draws one screen of the benchmark scenes a given number of times, for counting instructions
// where no benchmark library or callgrind runs (an ARM build under qemu): the difference
// between two frame counts is the cost of the frames alone.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/draw_scenes.hpp"  // from the tests of the source folder measured

namespace wavelark {

#ifdef WAVELARK_WITHOUT_HTTP
// This build leaves the HTTP client out (no ARM libcurl is needed to draw); the update page,
// the only drawing that asks for a host name, is not among these screens.
std::string url_host(std::string_view) { std::abort(); }
#endif

namespace {

void setup(test::DrawFixture& f, const std::string& screen) {
    f.fill_chart(50);
    f.add_covers({0, 1, 2, 3, 4, 5, 6, 7});
    f.state.selected = 2;
    f.state.frame_count = 42;
    f.play(f.state.list[1], 75);
    if (screen == "keyboard_overlay") {
        f.state.mode = AppMode::SearchKeyboard;
        f.state.query = "SON TUNG";
    } else if (screen == "vinyl_view") {
        f.state.mode = AppMode::NowPlaying;
    } else if (screen == "lyrics_view_30_lines") {
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(test::sample_lyrics(30));
        f.play(f.state.list[1], 60);
        f.state.lyrics_scroll = 56.0f * 10;
    } else if (screen != "browser_8_covers") {
        std::fprintf(stderr, "unknown screen %s\n", screen.c_str());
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
    wavelark::test::DrawFixture f(1280, 720);
    wavelark::setup(f, argv[1]);
    f.draw();  // fills the glyph caches and the kept covers
    for (int i = std::atoi(argv[2]); i > 0; --i) {
        ++f.state.frame_count;
        f.draw();
    }
    return 0;
}
