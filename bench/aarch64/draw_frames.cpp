// Draws one screen of the benchmark scenes a given number of times, for counting instructions
// where no benchmark library or callgrind runs (an ARM build under qemu): the difference
// between two frame counts is the cost of the frames alone. A `playing_` screen draws frames of
// play, 16 ms apart, each only where something moved since the frame before.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "support/bench_scenes.hpp"  // from the tests of the source folder measured

namespace {

using wavelark::test::DrawFixture;

struct Screen {
    std::string_view name;
    void (*setup)(DrawFixture&);
};

// The benchmark's screens, by its names.
constexpr Screen kScreens[] = {
    {"browser_8_covers", wavelark::test::bench_browser},
    {"keyboard_overlay", wavelark::test::bench_keyboard},
    {"update_page", wavelark::test::bench_update_page},
    {"vinyl_view", wavelark::test::bench_vinyl},
    {"lyrics_view_30_lines", wavelark::test::bench_lyrics},
    {"playing_browser", wavelark::test::bench_browser},
    {"playing_keyboard", wavelark::test::bench_keyboard},
    {"playing_update_page", wavelark::test::bench_update_page_playing},
    {"playing_vinyl_view", wavelark::test::bench_vinyl},
    {"playing_lyrics_view", wavelark::test::bench_lyrics},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCREEN FRAMES\n", argv[0]);
        return 2;
    }
    const std::string_view screen = argv[1];
    const auto* found = std::find_if(std::begin(kScreens), std::end(kScreens),
                                     [&](const Screen& s) { return s.name == screen; });
    if (found == std::end(kScreens)) {
        std::fprintf(stderr, "unknown screen %s\n", argv[1]);
        return 2;
    }
    DrawFixture f(1280, 720);
    found->setup(f);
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
