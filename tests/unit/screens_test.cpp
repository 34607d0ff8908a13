// Screen drawing as a whole: what it reads and writes, layout switches and the lyrics scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/eq_profile.hpp"
#include "graphics/kept_area.hpp"
#include "graphics/text.hpp"
#include "support/draw_scenes.hpp"

namespace wavelark {
namespace {

using test::DrawFixture;

size_t pixels_in(const Framebuffer& fb, int x0, int y0, int x1, int y1, uint32_t colour) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += fb.buffer[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)] == colour;
    return n;
}

TEST(Screens, LargeLayoutFromWidth1100) {
    DrawFixture narrow(1099, 720), wide(1100, 720);
    narrow.draw();
    wide.draw();
    // "HI-RES NATIVE" (cyan, right of the name) only in the large layout.
    EXPECT_EQ(pixels_in(*narrow.fb, 174, 26, 270, 40, 0xFF00E5FF), 0u);
    EXPECT_GT(pixels_in(*wide.fb, 174, 26, 270, 40, 0xFF00E5FF), 0u);
}

TEST(Screens, HeaderNameAndLabelDoNotRunTogether) {
    DrawFixture f(1280, 720);
    f.draw();
    // Columns of the header band holding any text pixel: the white name, then after a gap the
    // cyan label.
    const auto column_has = [&](int x, auto is_text) {
        for (int y = 20; y < 44; ++y)
            if (is_text(f.fb->buffer[static_cast<size_t>(y) * f.fb->width + static_cast<size_t>(x)])) return true;
        return false;
    };
    const auto white = [](uint32_t p) { return p == 0xFFFFFFFF; };
    const auto cyan = [](uint32_t p) { return p == 0xFF00E5FF; };
    int name_end = 0;
    int label_start = 0;
    for (int x = 52; x < 300 && label_start == 0; ++x) {
        if (column_has(x, white)) name_end = x;
        if (column_has(x, cyan)) label_start = x;
    }
    ASSERT_GT(name_end, 52);
    ASSERT_GT(label_start, 0);
    EXPECT_GE(label_start - name_end, 8);
}

TEST(Screens, KeyChipTextsStayInsideTheirChips) {
    for (const EqProfile eq : {EqProfile::BassBoost, EqProfile::Audiophile, EqProfile::VocalClarity}) {
        SCOPED_TRACE(std::string(eq_short_label(eq)));
        DrawFixture f(1024, 768);  // the narrow layout, where the chips are tightest
        f.fill_chart(3);
        f.state.mode = AppMode::NowPlaying;
        f.player->eq_profile = eq;
        f.draw();
        // Five chips 105 pixels wide every 113 from x 430, top at y 380, radius 10: in their
        // straight middle rows both one-pixel outlines must be left whole by the labels.
        for (int chip = 0; chip < 5; ++chip) {
            const int left = 430 + 113 * chip;
            for (const int x : {left, left + 104}) EXPECT_EQ(pixels_in(*f.fb, x, 390, x + 1, 406, 0xFF232D3F), 16u) << x;
        }
    }
}

TEST(Screens, EveryScreenDrawsOnlyOpaquePixelsAndKeepsTheStateExceptTheScroll) {
    for (const auto& scene : test::all_scenes()) {
        DrawFixture f(1280, 720);
        scene.setup(f);
        const AppState before = f.state;
        f.draw();
        EXPECT_TRUE(std::all_of(f.fb->buffer.begin(), f.fb->buffer.end(), [](uint32_t p) { return (p >> 24) == 0xFF; }))
            << scene.name;
        AppState after = f.state;
        const bool scrolls = f.state.mode == AppMode::NowPlaying && f.state.lyrics_view && !f.state.lyrics_loading &&
                             f.state.lyrics_lines && !f.state.lyrics_lines->empty();
        if (!scrolls) {
            EXPECT_EQ(after.lyrics_scroll, before.lyrics_scroll) << scene.name;
        }
        after.lyrics_scroll = before.lyrics_scroll;
        EXPECT_EQ(after.list, before.list) << scene.name;
        EXPECT_EQ(after.selected, before.selected);
        EXPECT_EQ(after.page, before.page);
        EXPECT_EQ(after.status, before.status);
        EXPECT_EQ(after.frame_count, before.frame_count);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.tab, before.tab);
    }
}

// The lyrics view of 30 lines, 23.5 s into the first track: line 2 (21 s to 25.5 s).
void show_lyrics(DrawFixture& f) {
    f.fill_chart(3);
    f.state.mode = AppMode::NowPlaying;
    f.state.lyrics_view = true;
    f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(test::sample_lyrics(30));
    f.play(f.state.list[0], 23);
}

TEST(Screens, LyricsScrollEasesTowardTheCurrentLineEachFrame) {
    DrawFixture f(1280, 720);
    show_lyrics(f);
    f.draw();
    EXPECT_FLOAT_EQ(f.state.lyrics_scroll, 112.0f * 0.12f);
    f.draw();
    EXPECT_FLOAT_EQ(f.state.lyrics_scroll, 13.44f + (112.0f - 13.44f) * 0.12f);
    // While the lyrics are loading the scroll stays.
    f.state.lyrics_loading = true;
    const float kept = f.state.lyrics_scroll;
    f.draw();
    EXPECT_EQ(f.state.lyrics_scroll, kept);
}

// The lyrics view keeps the picture under its lines (2 MB at this size) while it shows them, and
// lets it go with the first whole frame of another screen.
TEST(Screens, ThePictureKeptUnderTheLyricLinesGoesWithTheView) {
    DrawFixture f(1280, 720);
    show_lyrics(f);
    f.draw();
    f.draw();
    EXPECT_EQ(f.graphics->kept_area->rect, f.layout.lyrics.lines_area);
    EXPECT_NE(f.graphics->kept_area->pixels, nullptr);
    f.state.lyrics_view = false;
    f.draw();
    EXPECT_TRUE(f.graphics->kept_area->rect.empty());
    EXPECT_EQ(f.graphics->kept_area->pixels, nullptr);
}

TEST(Screens, AReplacedCoverShowsItsNewPixels) {
    for (const AppMode mode : {AppMode::List, AppMode::NowPlaying}) {
        DrawFixture replaced(1280, 720), fresh(1280, 720);
        for (DrawFixture* f : {&replaced, &fresh}) {
            f->fill_chart(3);
            f->state.mode = mode;
        }
        replaced.add_covers({0});
        replaced.draw();
        store_cover(replaced.covers, test::sample_track(0).cover_url, test::synthetic_cover(7));
        store_cover(fresh.covers, test::sample_track(0).cover_url, test::synthetic_cover(7));
        replaced.draw();
        fresh.draw();
        EXPECT_EQ(replaced.fb->buffer, fresh.fb->buffer);
    }
}

TEST(Screens, NowPlayingRepaintsTheWholeBrowserBeneath) {
    DrawFixture playing(1024, 768), empty(1024, 768);
    playing.state.mode = AppMode::NowPlaying;
    empty.state.mode = AppMode::NowPlaying;
    playing.fill_chart(11);
    playing.add_covers({0, 1, 2});
    playing.draw();
    // With no track in the player and the selection past the list, both show only the frame and the message.
    playing.state.selected = 99;
    playing.draw();
    empty.draw();
    EXPECT_EQ(playing.fb->buffer, empty.fb->buffer);
}

// The rows of the first card's artist line, from column x0 to the card's right edge: identical
// whatever the artist when the artist ends left of x0.
std::vector<uint32_t> artist_line_right_of(const DrawFixture& f, int x0, int card_right, int text_top) {
    std::vector<uint32_t> out;
    for (int y = text_top + 30; y < text_top + 50; ++y)
        for (int x = x0; x < card_right; ++x) out.push_back(f.fb->buffer[static_cast<size_t>(y) * f.fb->width + static_cast<size_t>(x)]);
    return out;
}

TEST(Screens, CardArtistStopsAGapBeforeItsQualityChip) {
    struct Case { int width; int height; int card_x; int card_w; int text_top; };  // text_top: card top + 12 + cover
    const Case cases[] = {{1280, 720, 52, 276, 82 + 12 + 180}, {1024, 768, 38, 300, 74 + 12 + 200}};
    for (const Case& c : cases) {
        for (const char* quality : {"HI_RES_LOSSLESS", "LOSSLESS", "HIGH"}) {
            DrawFixture long_artist(c.width, c.height), no_artist(c.width, c.height);
            for (DrawFixture* f : {&long_artist, &no_artist}) {
                f->fill_chart(3);
                f->state.list[0].quality = quality;
                f->state.selected = 1;
            }
            long_artist.state.list[0].artist = "Sơn Tùng M-TP và Những Người Bạn Rất Nhiều Nghệ Sĩ Khách Mời Đặc Biệt";
            no_artist.state.list[0].artist.clear();
            long_artist.draw();
            no_artist.draw();
            const int chip_x = c.card_x + c.card_w - 16 - measure_text(*no_artist.graphics, quality, 11) - 12;
            EXPECT_EQ(artist_line_right_of(long_artist, chip_x - 8, c.card_x + c.card_w, c.text_top),
                      artist_line_right_of(no_artist, chip_x - 8, c.card_x + c.card_w, c.text_top))
                << quality << " at " << c.width;
        }
    }
}

TEST(Screens, LyricLinesNeverReachIntoThePanelHeading) {
    for (const auto& [width, height] : {std::pair{1280, 720}, {1024, 768}}) {
        DrawFixture f(width, height);
        f.fill_chart(3);
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        auto lines = test::sample_lyrics(12);
        for (LyricLine& line : lines) line.text = "ẪỖ " + line.text;  // stacked marks reach highest
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(std::move(lines));
        f.play(f.state.list[0], 40);
        const auto heading_rows = [&] {
            std::vector<uint32_t> rows(f.fb->buffer.begin() + 74 * width, f.fb->buffer.begin() + 109 * width);
            return rows;
        };
        f.state.lyrics_scroll = -10000.0f;  // every line far below the panel
        paint_screen(*f.graphics, f.layout, f.state, *f.player, f.settings->update_server_base, f.covers, f.now);
        const std::vector<uint32_t> without_lines = heading_rows();
        for (float scroll = 0.0f; scroll < 8 * 56.0f; scroll += 3.0f) {
            f.state.lyrics_scroll = scroll;
            paint_screen(*f.graphics, f.layout, f.state, *f.player, f.settings->update_server_base, f.covers, f.now);
            ASSERT_EQ(heading_rows(), without_lines) << "scroll " << scroll << " at " << width;
        }
    }
}

}  // namespace
}  // namespace wavelark
