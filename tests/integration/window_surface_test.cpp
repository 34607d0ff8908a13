// The emulator window on SDL's dummy driver, whose window surface is plain memory: after every
// update, whole or partial, the surface must hold what a whole scaled update of the same picture
// gives, whatever size the window manager made the window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/window/window.hpp"
#include "support/case_name.hpp"
#include "support/fake_system.hpp"
#include "support/scoped_env.hpp"

namespace wavelark {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr char kTitle[] = "window surface test";

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A pixel unlike its neighbours and unlike itself in another frame, so that a pixel shown from the
// wrong place or the wrong frame tells.
uint32_t pattern(int x, int y, uint32_t frame) {
    uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^ frame * 97u;
    v ^= v >> 13;
    return 0xff000000u | (v & 0xffffffu);
}

void paint(std::vector<uint32_t>& picture, const WindowRect& r, uint32_t frame) {
    for (int y = r.y; y < std::min(r.y + r.h, kHeight); ++y) {
        for (int x = r.x; x < std::min(r.x + r.w, kWidth); ++x) picture[y * kWidth + x] = pattern(x, y, frame);
    }
}

// What moves on the playing screen: the record, a spectrum bar, the progress line, and a corner
// that reaches the picture's last column and row.
const WindowRect kMoving[] = {{101, 203, 241, 239}, {633, 517, 37, 91}, {240, 689, 801, 5}, {1271, 709, 9, 11}};

// The window's surface against a whole scaled copy of the picture: how many pixels differ, and
// the first of them.
::testing::AssertionResult shows_whole_frame(SDL_Surface* shown, const std::vector<uint32_t>& picture) {
    SurfacePtr frame(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture.data()), kWidth, kHeight, 32,
                                                        kWidth * 4, SDL_PIXELFORMAT_RGB888),
                     SDL_FreeSurface);
    SurfacePtr whole(SDL_CreateRGBSurfaceWithFormat(0, shown->w, shown->h, 32, shown->format->format), SDL_FreeSurface);
    if (!frame || !whole || SDL_BlitScaled(frame.get(), nullptr, whole.get(), nullptr) != 0)
        return ::testing::AssertionFailure() << SDL_GetError();
    int differing = 0;
    std::string first;
    for (int y = 0; y < shown->h; ++y) {
        const auto* row = static_cast<const uint32_t*>(shown->pixels) + y * (shown->pitch / 4);
        const auto* expected = static_cast<const uint32_t*>(whole->pixels) + y * (whole->pitch / 4);
        for (int x = 0; x < shown->w; ++x) {
            if (row[x] == expected[x]) continue;
            if (differing++ == 0) first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from the whole frame;" << first;
}

// The window open_window made, the only one there is.
SDL_Window* opened_window() {
    for (Uint32 id = 1; id < 1024; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window != nullptr && std::strcmp(SDL_GetWindowTitle(window), kTitle) == 0) return window;
    }
    return nullptr;
}

struct SizeCase {
    const char* name;
    int width;
    int height;
    bool partial;  // the rectangles alone are shown anew: the surface is one whole multiple of the picture
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name << " " << c.width << "x" << c.height; }

class WindowSurface : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSurface, EveryFrameShowsTheWholeScaledPicture) {
    const SizeCase& c = GetParam();
    test::ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    test::FakeSystem system;
    auto opened = open_window(kTitle, kWidth, kHeight, 1, system.clock);
    ASSERT_TRUE(opened) << opened.error().message;
    Window& window = **opened;
    SDL_Window* sdl_window = opened_window();
    ASSERT_NE(sdl_window, nullptr);

    std::vector<uint32_t> picture(kWidth * kHeight);
    paint(picture, {0, 0, kWidth, kHeight}, 0);
    window.update(picture.data(), kWidth, kHeight);
    window.take_damaged();

    // As a window manager gives the window another size; the picture is then lost, once.
    SDL_SetWindowSize(sdl_window, c.width, c.height);
    window.poll_events();
    EXPECT_EQ(window.take_damaged(), c.width != kWidth || c.height != kHeight);
    window.update(picture.data(), kWidth, kHeight);
    SDL_Surface* surface = SDL_GetWindowSurface(sdl_window);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, c.width);
    ASSERT_EQ(surface->h, c.height);
    EXPECT_TRUE(shows_whole_frame(surface, picture));

    for (uint32_t frame = 1; frame <= 6; ++frame) {
        for (const WindowRect& r : kMoving) paint(picture, r, frame);
        window.update_rects(picture.data(), kWidth, kHeight, kMoving);
        ASSERT_EQ(SDL_GetWindowSurface(sdl_window), surface);
        EXPECT_TRUE(shows_whole_frame(surface, picture)) << "frame " << frame;
    }

    // A mark away from the moving parts survives only a partial update.
    auto* corner = static_cast<uint32_t*>(surface->pixels);
    const uint32_t mark = ~corner[0] & 0x00ffffffu;
    corner[0] = mark;
    paint(picture, kMoving[0], 7);
    window.update_rects(picture.data(), kWidth, kHeight, std::span(kMoving, 1));
    EXPECT_EQ(corner[0] == mark, c.partial);
}

const SizeCase kSizes[] = {
    {"SameSize", 1280, 720, true},
    {"Double", 2560, 1440, true},
    {"LargerNotAMultiple", 1600, 900, false},
    {"DoubleWidthOnly", 2560, 720, false},
    {"DoubleHeightOnly", 1280, 1440, false},
    {"Smaller", 960, 540, false},
    {"Half", 640, 360, false},
};

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSurface, ::testing::ValuesIn(kSizes), test::case_name);

}  // namespace
}  // namespace wavelark
