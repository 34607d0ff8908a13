// Costs of the media jobs' CPU work: cover decoding and scaling (on a worker thread per cover) and
// LRC parsing (once per started track).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/cover_art/cover_scale.hpp"
#include "engine/lyrics/lrc_parser.hpp"

namespace wavelark {
namespace {

DecodedImage rgb_image(uint32_t size) {
    DecodedImage image;
    image.width = size;
    image.height = size;
    image.layout = PixelLayout::Rgb;
    image.samples.assign(size_t(size) * size * 3, 0);
    for (size_t i = 0; i < image.samples.size(); ++i) image.samples[i] = static_cast<uint8_t>(i * 31);
    return image;
}

void BM_ScaleCover(benchmark::State& state) {
    const DecodedImage image = rgb_image(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(scale_cover(image));
}
BENCHMARK(BM_ScaleCover)->Arg(170)->Arg(240)->Arg(600)->Arg(1200);

void BM_ParseLrc(benchmark::State& state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const int64_t t = state.range(0) - i;  // reversed, so the sort has work to do
        text += '[';
        text += std::to_string(t / 60) + ":" + std::to_string(t % 60) + ".50]Dòng lời bài hát số " +
                std::to_string(i) + "\r\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(parse_lrc(text));
}
BENCHMARK(BM_ParseLrc)->Arg(12)->Arg(80)->Arg(1000);

}  // namespace
}  // namespace wavelark
