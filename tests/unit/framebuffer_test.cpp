#include <gtest/gtest.h>

#include <cstring>

#include "framebuffer/framebuffer.hpp"
#include "support/fake_fb_device.hpp"

namespace wavelark {
namespace {

using test::FakeFbDevice;

FramebufferEnv env_with(std::shared_ptr<FakeFbDevice> device) {
    FramebufferEnv env;
    env.device = std::move(device);
    env.device_path = "/dev/fb0";
    env.clock = system_monotonic_clock();
    return env;
}

TEST(Framebuffer, SizeFromEnvironmentWhenTheDeviceGivesNone) {
    struct Case {
        std::optional<std::string> device;
        size_t width, height;
    };
    const Case cases[] = {{std::nullopt, 1280, 720}, {"brick", 1024, 768}, {"BrIcK", 1024, 768},
                          {"brick ", 1280, 720},     {"smartpro", 1280, 720}};
    for (const auto& c : cases) {
        auto device = std::make_shared<FakeFbDevice>();
        device->line_length = 0;
        device->smem_len = 1024 * 768 * 4;
        auto env = env_with(device);
        env.trimui_device = c.device;
        auto fb = open_framebuffer(env);
        EXPECT_EQ(fb->width, c.width);
        EXPECT_EQ(fb->height, c.height);
        EXPECT_EQ(fb->stride, c.width * 4);
        EXPECT_EQ(fb->buffer.size(), c.width * c.height);
        EXPECT_EQ(fb->buffer[0], kInitialPixel);
    }
}

TEST(Framebuffer, ForcedSimulatorSkipsTheDevice) {
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"true", true}, {"TRUE", true}, {" 1", false},
                                                  {"yes", false}, {"0", false}};
    for (auto [value, forced] : cases) {
        auto device = std::make_shared<FakeFbDevice>();
        device->var = {1280, 720, 0, 0};
        device->smem_len = 1280 * 720 * 4;
        auto env = env_with(device);
        env.trimui_simulator = value;
        EXPECT_EQ(simulator_forced(env), forced) << value;
        auto fb = open_framebuffer(env);
        EXPECT_EQ(device->opens, forced ? 0 : 1) << value;
        EXPECT_EQ(fb->mapping != nullptr, !forced) << value;
    }
}

TEST(Framebuffer, PadsRowsAndNeverWritesPastTheMapping) {
    auto device = std::make_shared<FakeFbDevice>();
    device->var = {4, 3, 0, 5};
    device->line_length = 24;  // 8 padding bytes per row
    device->smem_len = 24 * 3;
    auto fb = open_framebuffer(env_with(device));
    EXPECT_EQ(device->pans, 1);
    ASSERT_EQ(fb->width, 4u);
    ASSERT_EQ(fb->stride, 24u);
    for (size_t i = 0; i < fb->buffer.size(); ++i) fb->buffer[i] = 0x01020300u + static_cast<uint32_t>(i);
    present_frame(*fb);
    for (size_t y = 0; y < 3; ++y) {
        for (size_t x = 0; x < 4; ++x) {
            uint32_t value;
            std::memcpy(&value, device->memory.data() + y * 24 + x * 4, 4);
            EXPECT_EQ(value, fb->buffer[y * 4 + x]);
        }
        for (size_t pad = 16; pad < 24; ++pad) EXPECT_EQ(device->memory[y * 24 + pad], 0xAB);
    }
    for (size_t guard = 72; guard < device->memory.size(); ++guard) EXPECT_EQ(device->memory[guard], 0xAB);
}

TEST(Framebuffer, SmallMappingIsNeverOverrun) {
    for (uint32_t line_length : {0u, 32u}) {
        auto device = std::make_shared<FakeFbDevice>();
        device->var = {4, 4, 0, 0};
        device->line_length = line_length;
        device->smem_len = 40;  // less than the frame needs
        auto fb = open_framebuffer(env_with(device));
        std::fill(fb->buffer.begin(), fb->buffer.end(), 0x11111111u);
        present_frame(*fb);
        for (size_t i = 40; i < device->memory.size(); ++i) ASSERT_EQ(device->memory[i], 0xAB) << line_length;
    }
}

TEST(Framebuffer, ReleaseBlanksUnmapsAndCloses) {
    auto device = std::make_shared<FakeFbDevice>();
    device->var = {4, 2, 0, 0};
    device->smem_len = 32;
    auto fb = open_framebuffer(env_with(device));
    std::fill(fb->buffer.begin(), fb->buffer.end(), 0xffffffffu);
    present_frame(*fb);
    fb.reset();
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(device->memory[i], 0);
    EXPECT_EQ(device->unmaps, 1);
    EXPECT_EQ(device->closes, 1);
}

TEST(Framebuffer, FailedMappingClosesTheDeviceAndKeepsItsSize) {
    auto device = std::make_shared<FakeFbDevice>();
    device->var = {1024, 768, 0, 0};
    device->line_length = 8192;
    device->smem_len = 1024 * 768 * 4;
    device->map_fails = true;
    auto fb = open_framebuffer(env_with(device));
    EXPECT_EQ(fb->mapping, nullptr);
    EXPECT_EQ(fb->fd, -1);
    EXPECT_EQ(device->closes, 1);
    EXPECT_EQ(fb->width, 1024u);
    EXPECT_EQ(fb->stride, 4096u);
    fb.reset();
    EXPECT_EQ(device->unmaps, 0);
    EXPECT_EQ(device->closes, 1);
}

TEST(Framebuffer, ZeroMemoryLengthIsAFailedMapping) {
    auto device = std::make_shared<FakeFbDevice>();
    device->var = {1280, 720, 0, 0};
    device->smem_len = 0;
    auto fb = open_framebuffer(env_with(device));
    EXPECT_EQ(fb->mapping, nullptr);
    EXPECT_EQ(device->closes, 1);
}

}  // namespace
}  // namespace wavelark
