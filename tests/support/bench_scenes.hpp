#pragma once
// The screens the drawing benchmarks time, at 1280 x 720: the x86-64 benchmark and the aarch64
// instruction count set them up alike, so that their figures compare.
#include <memory>
#include <vector>

#include "draw_scenes.hpp"

namespace wavelark::test {

// The chart's first page with eight covers, the second entry playing for 75 s.
inline void bench_browser(DrawFixture& f) {
    f.fill_chart(50);
    f.add_covers({0, 1, 2, 3, 4, 5, 6, 7});
    f.state.selected = 2;
    f.state.frame_count = 42;
    f.play(f.state.list[1], 75);
}

inline void bench_keyboard(DrawFixture& f) {
    bench_browser(f);
    f.state.mode = AppMode::SearchKeyboard;
    f.state.query = "SON TUNG";
}

// The update page with an update found, nothing playing.
inline void bench_update_page(DrawFixture& f) {
    f.state.tab = BrowserTab::Update;
    f.state.update_info = UpdateInfo{"1.3.5", "1.4.0", "", "Sửa lỗi và cải tiến giao diện", true};
    f.state.update_progress = UpdateProgress::UpdateFound;
}

inline void bench_update_page_playing(DrawFixture& f) {
    bench_browser(f);
    bench_update_page(f);
}

inline void bench_vinyl(DrawFixture& f) {
    bench_browser(f);
    f.state.mode = AppMode::NowPlaying;
}

// Thirty lines, the clock 0.5 s into line 10 and the list scrolled to it.
inline void bench_lyrics(DrawFixture& f) {
    bench_vinyl(f);
    f.state.lyrics_view = true;
    f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(sample_lyrics(30));
    f.play(f.state.list[1], 60);
    f.state.lyrics_scroll = 56.0f * 10;
}

}  // namespace wavelark::test
