/*
 * Builds screen states from repeatable data and draws them into a headless canvas. sample_track,
 * synthetic_cover and sample_lyrics derive every track, cover and lyric line from an index or a
 * seed, so the same call gives the same screen. DrawFixture owns the framebuffer, the Graphics
 * drawing into it, the layout for its size, the app state, a player view, the cover map and a
 * clock that moves only when told. Each Scene setup changes a fresh fixture; draw then paints the
 * whole screen, while draw_playing_frame steps 16 ms and repaints only the regions whose frame key
 * changed. play must run before draw_playing_frame, which reads the player's start time.
 */
#pragma once
// Screen states for the golden screenshots and the drawing benchmark: deterministic tracks,
// synthetic covers, lyrics and player clocks, drawn into a headless canvas.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/player_view.hpp"
#include "framebuffer/framebuffer.hpp"
#include "graphics/graphics.hpp"
#include "platform/os/settings.hpp"
#include "ui/app_state.hpp"
#include "ui/frame_key.hpp"
#include "ui/moving_regions.hpp"
#include "ui/screens.hpp"

namespace wavelark::test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A synthetic 240 x 240 cover: banded gradients, rings and stripes in colours chosen by the seed.
inline CoverImage synthetic_cover(uint32_t seed) {
    CoverImage cover;
    // Each colour channel gets its own base from the seed: seed 0 gives 40, 120 and 200, seed 1
    // gives 137, 173 and 229.
    const uint32_t hue[3] = {(seed * 97u + 40u) % 256u, (seed * 53u + 120u) % 256u, (seed * 29u + 200u) % 256u};
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 240; ++x) {
            const int dx = x - 120, dy = y - 120;
            const int d2 = dx * dx + dy * dy;
            // Rings are bands 400 wide in squared distance from the centre, every third band set;
            // the centre itself, at d2 0, lies in one.
            const bool ring = (d2 / 400) % 3 == 0;
            // Diagonal stripes 24 pixels wide, shifted along the diagonal by 7 pixels per seed.
            const bool stripe = ((x + y + static_cast<int>(seed) * 7) / 24) % 2 == 0;
            uint8_t* p = cover.rgba.data() + (static_cast<size_t>(y) * 240 + static_cast<size_t>(x)) * 4;
            for (int c = 0; c < 3; ++c) {
                // The base fades from full at the top row to nothing at the bottom, plus a ramp of
                // its own per channel; at seed 0, pixel (0, 0), red starts at 40, the ring makes
                // it 120, the stripe 145, and the banding 120.
                int v = static_cast<int>(hue[c]) * (240 - y) / 240 + (c == 0 ? x / 2 : (c == 1 ? y / 3 : (x + y) / 5));
                if (ring) v = v / 2 + 100;
                if (stripe) v += 25;
                // Values clamp at 255, then fall to a multiple of 40, so 255 becomes 240.
                p[c] = static_cast<uint8_t>(std::min(v, 255) / 40 * 40);  // flat bands keep the pictures small
            }
            // Alpha is opaque for every pixel.
            p[3] = 255;
        }
    }
    return cover;
}

// Titles and artists repeat every 12 indexes and qualities every 4; the rank is i + 1 only when
// ranked. For i = 3: id 100003, album "Album 4", duration 231 s.
inline Track sample_track(size_t i, bool ranked = true) {
    static const char* titles[] = {"Nơi Này Có Anh", "Chúng Ta Của Hiện Tại", "Hãy Trao Cho Anh",
                                   "Em Của Ngày Hôm Qua Và Những Điều Chưa Nói Bao Giờ", "Blinding Lights",
                                   "Đừng Làm Trái Tim Anh Đau", "Anh Nhà Ở Đâu Thế", "Shape of You",
                                   "Có Chắc Yêu Là Đây", "Lạc Trôi", "Muộn Rồi Mà Sao Còn", "Levitating"};
    static const char* artists[] = {"Sơn Tùng M-TP", "Sơn Tùng M-TP", "Sơn Tùng M-TP ft. Snoop Dogg",
                                    "Sơn Tùng M-TP và Những Người Bạn Rất Nhiều Nghệ Sĩ Khách Mời",
                                    "The Weeknd", "Sơn Tùng M-TP", "AMEE", "Ed Sheeran", "Sơn Tùng M-TP",
                                    "Sơn Tùng M-TP", "Sơn Tùng M-TP", "Dua Lipa"};
    static const char* qualities[] = {"LOSSLESS", "HI_RES_LOSSLESS", "HIGH", "LOSSLESS"};
    Track t;
    if (ranked) t.rank = i + 1;
    t.id = std::to_string(100000 + i);
    t.title = titles[i % 12];
    t.artist = artists[i % 12];
    t.album = "Album " + std::to_string(i + 1);
    // The URL depends only on i, so add_covers stores a picture under the same key the chart entry
    // with that index carries.
    t.cover_url = "https://covers.test/" + std::to_string(i) + ".jpg";
    t.quality = qualities[i % 4];
    t.duration_secs = static_cast<uint32_t>(180 + 17 * i);
    return t;
}

inline std::vector<LyricLine> sample_lyrics(size_t count) {
    static const char* texts[] = {"Em là ai từ đâu bước đến nơi đây dịu dàng chân phương",
                                  "Em là ai tựa như ánh nắng ban mai ngọt ngào trong sương",
                                  "Ngắm em thật lâu con tim anh yếu mềm",
                                  "Đắm say từ phút đó từng giây trôi yêu thêm",
                                  "Bao ngày qua bình minh đánh thức xua tan bộn bề nơi anh",
                                  "Bao ngày anh được thấy nắng ấm áp trong tim anh khi gặp em",
                                  "Nơi này có anh, nơi này có anh và em mãi mãi bên nhau không rời xa dù mưa gió bão bùng",
                                  "Là em đó"};
    std::vector<LyricLine> lines;
    for (size_t i = 0; i < count; ++i) {
        const auto start = static_cast<uint32_t>(12000 + 4500 * i);
        // Every fourth line ends early, leaving a gap before the next one.
        lines.push_back({texts[i % 8], start, start + (i % 4 == 3 ? 2500u : 4500u)});
    }
    return lines;
}

// Everything one screen is drawn from.
struct DrawFixture {
    // Declared before graphics, which is built over it: members are destroyed in reverse order, so
    // the Graphics goes first.
    std::unique_ptr<Framebuffer> fb;
    std::unique_ptr<Graphics> graphics;
    ScreenLayout layout;
    // Only its update_server_base is read here, when drawing.
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    AppState state;
    std::unique_ptr<PlayerView> player = std::make_unique<PlayerView>();
    CoverMap covers;
    // 1000 hours past the clock's zero, so the start times play sets before now stay valid.
    Clock::time_point base = Clock::time_point{} + std::chrono::hours(1000);
    // Moves only when a test or draw_playing_frame moves it; no real time is read.
    Clock::time_point now = base;

    // The canvas starts filled with kInitialPixel, and the player shows a volume of 65.
    DrawFixture(int width, int height) : layout(screen_layout(width, height)) {
        fb = std::make_unique<Framebuffer>();
        fb->width = static_cast<size_t>(width);
        fb->height = static_cast<size_t>(height);
        fb->buffer.assign(fb->width * fb->height, kInitialPixel);
        graphics = std::make_unique<Graphics>(*fb);
        player->volume_percent = 65;
    }

    // Replaces the whole list with count tracks from index 0; unranked ones keep Track's default
    // rank.
    void fill_chart(size_t count, bool ranked = true) {
        state.list.clear();
        for (size_t i = 0; i < count; ++i) state.list.push_back(sample_track(i, ranked));
    }
    // Only the listed indexes get a cover, each seeded by its index; every other entry draws
    // without one.
    void add_covers(std::initializer_list<size_t> indexes) {
        for (size_t i : indexes) store_cover(covers, sample_track(i).cover_url, synthetic_cover(static_cast<uint32_t>(i)));
    }
    // The player playing `track` for `secs` seconds (started `secs` ago, never paused).
    void play(const Track& track, uint32_t secs) {
        player->current_track = track;
        player->expected_track_id = track.id;
        player->is_playing = true;
        player->is_paused = false;
        // The extra 500 ms puts the clock half a second into the second: play(t, 75) starts it
        // 75.5 s before now, while position_secs reads 75.
        player->started_at = now - seconds(secs) - milliseconds(500);
        player->position_secs = secs;
    }
    // Marks the pause at the current time and leaves started_at as it was.
    void pause_now() {
        player->is_paused = true;
        player->paused_at = now;
    }
    // Paints every part of the screen from the fixture's state and clock as they stand.
    void draw() { draw_screen(*graphics, layout, state, *player, settings->update_server_base, covers, now); }
    // One frame while music plays, as the frame loop makes it after a frame whose key was `last`:
    // the clock moves on 16 ms and only the regions that moved are drawn. Gives them back.
    std::vector<CanvasRect> draw_playing_frame(FrameKey& last) {
        // The count moves first, so the Frames pair below holds the previous frame and this one.
        ++state.frame_count;
        now += milliseconds(16);
        // Whole seconds since the start, truncated: after play(t, 75) the first frame is 75.516 s
        // in, giving 75. Dereferences started_at, so play must have run.
        player->position_secs =
            static_cast<uint32_t>(std::chrono::duration_cast<seconds>(now - *player->started_at).count());
        // The scroll moves before the key is made, so the key sees this frame's scroll.
        advance_lyrics_scroll(state, *player, now);
        FrameKey key = frame_key(*graphics, layout, state, *player, covers, now);
        // Comparing the previous key with this one gives the rectangles to repaint, and nothing
        // else is painted.
        std::vector<CanvasRect> regions =
            moving_regions(*graphics, layout, last, key, Frames{state.frame_count - 1, state.frame_count});
        paint_screen_regions(*graphics, layout, state, *player, settings->update_server_base, covers, now, regions);
        // Keeps this key so the next call compares against this frame.
        last = std::move(key);
        return regions;
    }
};

// One named screen state, set up on a fresh fixture.
struct Scene {
    // Also names the parameterised test case, through case_name.
    std::string name;
    std::function<void(DrawFixture&)> setup;
};

inline std::vector<Scene> all_scenes() {
    std::vector<Scene> scenes;
    // Captures scenes by reference, so each add lands in the list returned.
    const auto add = [&](std::string name, std::function<void(DrawFixture&)> setup) {
        scenes.push_back({std::move(name), std::move(setup)});
    };
    // Eleven tracks with covers for all but entries 3, 7 and 10; the base of most scenes below.
    const auto chart = [](DrawFixture& f) {
        f.fill_chart(11);
        f.state.list[3].rank = 0;  // a rank of 0 shows the "#3" badge
        f.add_covers({0, 1, 2, 4, 5, 6, 8, 9});
        f.state.status = "Top 50 Việt Nam • 11 bài hát";
        f.state.frame_count = 42;
    };

    add("list_playing", [=](DrawFixture& f) {
        chart(f);
        f.state.selected = 2;
        f.play(f.state.list[1], 75);
    });
    add("list_last_page_paused", [=](DrawFixture& f) {
        chart(f);
        f.state.selected = 9;
        f.state.page = 1;
        // A copy with duration 0, so the player's track has no duration while the list entry keeps
        // its own.
        Track t = f.state.list[9];
        t.duration_secs = 0;
        f.play(t, 12);
        f.pause_now();
    });
    add("list_loading_no_cover", [=](DrawFixture& f) {
        chart(f);
        f.state.selected = 3;
        // The player has a track but play was not called: not playing and no start time.
        f.player->current_track = f.state.list[3];  // chosen, no stream yet
        f.player->expected_track_id = f.state.list[3].id;
    });
    add("list_search_results", [=](DrawFixture& f) {
        // Five unranked tracks on the search tab, covers only for the first and last.
        f.fill_chart(5, false);
        f.state.tab = BrowserTab::SearchResults;
        f.add_covers({0, 4});
        f.state.selected = 4;
        f.state.status = "Tìm thấy 5 bài hát";
    });
    // The list stays empty.
    add("list_empty", [](DrawFixture& f) {
        f.state.tab = BrowserTab::SearchResults;
        f.state.status = "Bấm [X] để mở bàn phím tìm kiếm";
    });
    // Page 3 while the list holds 11 entries.
    add("list_page_beyond", [=](DrawFixture& f) {
        chart(f);
        f.state.page = 3;
        f.state.selected = 0;
    });
    add("update_checking", [](DrawFixture& f) {
        f.state.tab = BrowserTab::Update;
        f.state.update_checking = true;
        f.state.update_progress = UpdateProgress::Connecting;  // "Đang kết nối tới https://apps.wavelark.app..."
    });
    add("update_idle", [](DrawFixture& f) { f.state.tab = BrowserTab::Update; });
    add("update_available", [](DrawFixture& f) {
        f.state.tab = BrowserTab::Update;
        f.state.update_info = UpdateInfo{"1.3.5", "1.4.0", "", "Thêm chế độ karaoke mới, sửa lỗi mất tiếng khi chuyển bài và rất nhiều cải tiến khác cho giao diện", true};
    });
    add("update_latest_status", [](DrawFixture& f) {
        f.state.tab = BrowserTab::Update;
        f.state.update_info = UpdateInfo{"1.3.5", "1.3.5", "", "", false};
        f.state.update_progress = UpdateProgress::UpToDate;  // "Đang là phiên bản mới nhất (v1.3.5)."
    });
    add("update_installing", [](DrawFixture& f) {
        f.state.tab = BrowserTab::Update;
        f.state.update_installing = true;
        f.state.frame_count = 77;
        f.state.update_progress = UpdateProgress::Downloading;  // "Đang tải bản cập nhật từ https://apps.wavelark.app..."
    });
    add("keyboard_empty_query", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::SearchKeyboard;
        f.state.keyboard_row = 1;
        f.state.keyboard_col = 0;
    });
    // No chart: an empty list on the search tab, the keyboard cursor at row 3, column 8.
    add("keyboard_query", [=](DrawFixture& f) {
        f.state.tab = BrowserTab::SearchResults;
        f.state.status = "Bấm [X] để mở bàn phím tìm kiếm";
        f.state.mode = AppMode::SearchKeyboard;
        f.state.query = "SON TUNG 2024";
        f.state.keyboard_row = 3;
        f.state.keyboard_col = 8;
    });
    add("vinyl_playing", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.frame_count = 20;
        f.play(f.state.list[0], 95);
    });
    // Entry 3 has no cover in chart.
    add("vinyl_paused_no_cover", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.play(f.state.list[3], 30);
        f.player->eq_profile = EqProfile::VocalClarity;
        f.pause_now();
    });
    // A selection, but no track in the player.
    add("vinyl_loading_selected", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.selected = 5;
        f.player->eq_profile = EqProfile::Audiophile;
    });
    // Empty list and an untouched player.
    add("vinyl_no_track", [](DrawFixture& f) { f.state.mode = AppMode::NowPlaying; });
    add("lyrics_loading", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        f.state.lyrics_loading = true;
        f.state.frame_count = 13;
        f.play(f.state.list[0], 3);
    });
    // lyrics_lines is left unset here, whereas lyrics_empty gives it an empty list.
    add("lyrics_none", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        f.play(f.state.list[3], 40);
    });
    add("lyrics_empty", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>();
        f.play(f.state.list[1], 40);
    });
    add("lyrics_karaoke", [=](DrawFixture& f) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(sample_lyrics(12));
        f.play(f.state.list[0], 40);  // clock 40.5 s: line 6 (the long one), a third sung
        f.state.lyrics_scroll = 6 * 56.0f;
    });
    // Two lines of some thousand characters: far wider than the panel and the canvas.
    const auto long_lines = [=](DrawFixture& f, uint32_t ms_into_line) {
        chart(f);
        f.state.mode = AppMode::NowPlaying;
        f.state.lyrics_view = true;
        auto lines = sample_lyrics(12);
        for (const size_t i : {6, 7}) {
            std::string text;
            while (text.size() < 4000) text += lines[i].text + " ";
            lines[i].text = std::move(text);
        }
        f.state.lyrics_lines = std::make_shared<const std::vector<LyricLine>>(std::move(lines));
        f.play(f.state.list[0], 38);  // clock 38.5 s, then moved onto line 6 (39 s to 43.5 s)
        f.now += milliseconds(500 + ms_into_line);
        f.state.lyrics_scroll = 6 * 56.0f;
    };
    add("lyrics_long_line_begun", [=](DrawFixture& f) { long_lines(f, 60); });
    add("lyrics_long_line_sung", [=](DrawFixture& f) { long_lines(f, 2200); });
    return scenes;
}

}  // namespace wavelark::test
