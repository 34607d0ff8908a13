// The per-frame copy of the back buffer into video memory: one block when rows are contiguous,
// row by row when the device pads its rows.
#include <benchmark/benchmark.h>

#include "framebuffer/framebuffer.hpp"

namespace wavelark {
namespace {

class MemoryDevice final : public FbDevice {
public:
    explicit MemoryDevice(uint32_t line_length) : line_length_(line_length) {}
    Result<int> open(const std::string&) override { return 3; }
    void query(int, FbScreenInfo& var, uint32_t& line, uint32_t& smem) override {
        var = {1280, 720, 0, 0};
        line = line_length_;
        smem = line_length_ * 720;
    }
    void pan_to_origin(int) override {}
    uint8_t* map(int, size_t length) override {
        memory_.assign(length, 0);
        return memory_.data();
    }
    void unmap(uint8_t*, size_t) override {}
    void close(int) override {}

private:
    uint32_t line_length_;
    std::vector<uint8_t> memory_;
};

void present(benchmark::State& state) {
    FramebufferEnv env;
    env.device = std::make_shared<MemoryDevice>(static_cast<uint32_t>(state.range(0)));
    auto fb = open_framebuffer(env);
    for (auto _ : state) {
        present_frame(*fb);
        benchmark::DoNotOptimize(fb->mapping);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1280 * 720 * 4);
}

BENCHMARK(present)->Arg(1280 * 4)->Arg(1280 * 4 + 256)->Name("present_frame_1280x720/line_length");

}  // namespace
}  // namespace wavelark
