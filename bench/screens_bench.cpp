// Drawing time of each screen at 1280 x 720, one frame per iteration (the glyph caches warm).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../tests/support/bench_scenes.hpp"
#include "graphics/kept_area.hpp"

namespace wavelark {
namespace {

using test::DrawFixture;
using namespace test;  // the scenes

// The same with one lyric line of about 1.8 MB: current and two thirds sung, then just begun.
void setup_long_line(DrawFixture& f, uint32_t secs) {
    bench_lyrics(f);
    auto lines = test::sample_lyrics(30);
    std::string text;
    while (text.size() < 1'800'000) text += lines[10].text + " ";
    lines[10].text = std::move(text);  // 57.0 s to 61.5 s
    f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(std::move(lines));
    f.play(f.state.list[1], secs);
}
void setup_long_line_sung(DrawFixture& f) { setup_long_line(f, 60); }
void setup_long_line_begun(DrawFixture& f) {
    setup_long_line(f, 56);  // 56.5 s: the line before; the clock is moved onto the long one below
    f.now += std::chrono::milliseconds(520);
}

// One measured frame; kept out of line so that an instruction counter can single it out.
[[gnu::noinline]] void measured_frame(DrawFixture& f) {
    ++f.state.frame_count;
    f.draw();
}

template <void (*Setup)(DrawFixture&)>
void BM_Screen(benchmark::State& state) {
    DrawFixture f(1280, 720);
    Setup(f);
    f.draw();  // fills the glyph caches
    for (auto _ : state) {
        measured_frame(f);
        benchmark::DoNotOptimize(f.fb->buffer.data());
        benchmark::ClobberMemory();
    }
}

// One frame while music plays, kept out of line for the instruction counter.
[[gnu::noinline]] std::vector<CanvasRect> measured_frame_playing(DrawFixture& f, FrameKey& last) {
    return f.draw_playing_frame(last);
}

// The rows of the regions, each once: what a partial frame copies to the device.
size_t rows_copied(std::vector<CanvasRect> regions) {
    std::sort(regions.begin(), regions.end(), [](const CanvasRect& a, const CanvasRect& b) { return a.y0 < b.y0; });
    size_t rows = 0;
    int next = 0;  // rows before this one are counted
    for (const CanvasRect& r : regions) {
        const int first = std::max(r.y0, next);
        if (r.y1 > first) rows += static_cast<size_t>(r.y1 - first);
        next = std::max(next, r.y1);
    }
    return rows;
}

// Two seconds of play, in which the lyrics view changes line once.
constexpr benchmark::IterationCount kPlayingFrames = 125;

template <void (*Setup)(DrawFixture&)>
void BM_Playing(benchmark::State& state) {
    DrawFixture f(1280, 720);
    Setup(f);
    f.draw();
    FrameKey last = frame_key(*f.graphics, f.layout, f.state, *f.player, f.covers, f.now);
    double copied = 0;
    for (auto _ : state) {
        copied += static_cast<double>(rows_copied(measured_frame_playing(f, last)) * f.fb->width * 4);
        benchmark::DoNotOptimize(f.fb->buffer.data());
        benchmark::ClobberMemory();
    }
    // Bytes a partial frame copies to the device framebuffer, on average.
    state.counters["copied_bytes"] = benchmark::Counter(copied, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Playing<bench_browser>)->Name("playing_browser")->Iterations(kPlayingFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Playing<bench_keyboard>)->Name("playing_keyboard")->Iterations(kPlayingFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Playing<bench_update_page_playing>)->Name("playing_update_page")->Iterations(kPlayingFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Playing<bench_vinyl>)->Name("playing_vinyl_view")->Iterations(kPlayingFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Playing<bench_lyrics>)->Name("playing_lyrics_view")->Iterations(kPlayingFrames)->Unit(benchmark::kMicrosecond);

// The first frame on the long line: its list arrives anew before each frame, so nothing measured
// of it is kept, while the picture under the lines is (the clock moved onto the line), or not
// either (the view opens on it).
template <bool kOpened>
void BM_LongLineFirstFrame(benchmark::State& state) {
    DrawFixture f(1280, 720);
    setup_long_line_begun(f);
    f.draw();
    const std::vector<LyricLine> lines = *f.state.lyrics_lines;
    for (auto _ : state) {
        state.PauseTiming();
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(lines);
        if (kOpened) forget_kept_area(*f.graphics);
        state.ResumeTiming();
        measured_frame(f);
        benchmark::DoNotOptimize(f.fb->buffer.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Screen<bench_browser>)->Name("browser_8_covers")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen<bench_keyboard>)->Name("keyboard_overlay")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen<bench_update_page>)->Name("update_page")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen<bench_vinyl>)->Name("vinyl_view")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen<bench_lyrics>)->Name("lyrics_view_30_lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen<setup_long_line_sung>)->Name("lyrics_view_long_line")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen<setup_long_line_begun>)->Name("lyrics_view_long_line_begun")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLineFirstFrame<false>)->Name("lyrics_view_long_line_first_frame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLineFirstFrame<true>)->Name("lyrics_view_opened_on_long_line")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wavelark
