/*
 * Checks that a frame key is enough to decide whether a repaint can be skipped. For every test
 * scene a run of state changes is applied one after another, and each frame that does not animate
 * and whose key equals the previous one must have the same pixels and lyrics scroll. It also
 * checks which states count as animating, where the key alone cannot decide.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/draw_scenes.hpp"
#include "ui/frame_key.hpp"
#include "ui/screens.hpp"

namespace wavelark {
namespace {

using namespace std::chrono_literals;
using test::DrawFixture;

// One frame's key, its animation flag, the framebuffer pixels after painting, and the lyrics
// scroll.
struct Drawn {
    FrameKey key;
    bool animates;
    std::vector<uint32_t> pixels;
    float scroll;
};

// One frame as the frame loop makes it: the scroll step, then the key and the picture.
Drawn draw_frame(DrawFixture& f) {
    // The scroll step comes first so that the key and the picture both see the scroll this frame
    // uses; the scroll is returned so that a skipped frame can be checked to leave it unchanged.
    advance_lyrics_scroll(f.state, *f.player, f.now);
    FrameKey key = frame_key(*f.graphics, f.layout, f.state, *f.player, f.covers, f.now);
    paint_screen(*f.graphics, f.layout, f.state, *f.player, f.settings->update_server_base, f.covers, f.now);
    return {std::move(key), frame_animates(f.state, *f.player), f.fb->buffer, f.state.lyrics_scroll};
}

struct Change {
    std::string name;
    std::function<void(DrawFixture&)> apply;
};

// Changes between two frames: some show on some screens, some never show.
std::vector<Change> changes() {
    // Changes are cumulative: each one applies on top of those before it, so "paused earlier" only
    // moves paused_at in scenes that have paused the player.
    return {
        {"nothing", [](DrawFixture&) {}},
        {"frame counter", [](DrawFixture& f) { f.state.frame_count += 7; }},
        {"clock 1 ms", [](DrawFixture& f) { f.now += 1ms; }},
        {"clock 3 s", [](DrawFixture& f) { f.now += 3s; }},
        {"volume", [](DrawFixture& f) { f.player->volume_percent += 5; }},
        {"position", [](DrawFixture& f) { f.player->position_secs += 1; }},
        {"equaliser", [](DrawFixture& f) { f.player->eq_profile = EqProfile::VocalClarity; }},
        {"status", [](DrawFixture& f) { f.state.status += "!"; }},
        {"update progress", [](DrawFixture& f) { f.state.update_progress = UpdateProgress::Unreachable; }},
        {"update install text", [](DrawFixture& f) { f.state.update_install_text += "!"; }},
        {"query", [](DrawFixture& f) { f.state.query += "A"; }},
        {"selection", [](DrawFixture& f) { f.state.selected += 1; }},
        {"page", [](DrawFixture& f) { f.state.page += 1; }},
        {"keyboard column", [](DrawFixture& f) { f.state.keyboard_col += 1; }},
        {"scroll", [](DrawFixture& f) { f.state.lyrics_scroll += 30.0f; }},
        {"every cover", [](DrawFixture& f) {
             for (size_t i = 0; i < 12; ++i) {
                 store_cover(f.covers, test::sample_track(i).cover_url, test::synthetic_cover(static_cast<uint32_t>(i + 50)));
             }
         }},
        {"paused earlier", [](DrawFixture& f) {
             if (f.player->paused_at) f.player->paused_at = *f.player->paused_at - 2s;
         }},
        {"a list entry's title", [](DrawFixture& f) {
             for (Track& t : f.state.list) t.title += " (Remix)";
         }},
    };
}

TEST(FrameKey, EqualKeysOfFramesThatDoNotAnimateMeanEqualPictures) {
    size_t shown_changes = 0;
    size_t skippable = 0;
    for (const auto& scene : test::all_scenes()) {
        // The changes one after another, each frame against the one before it.
        DrawFixture f(1280, 720);
        scene.setup(f);
        Drawn before = draw_frame(f);
        for (const auto& change : changes()) {
            SCOPED_TRACE(scene.name + ", " + change.name);
            change.apply(f);
            Drawn after = draw_frame(f);
            // An animating frame is repainted whatever its key, so only frames that do not animate
            // are held to key equality.
            if (!after.animates && after.key == before.key) {
                ++skippable;
                EXPECT_EQ(after.pixels, before.pixels);
                EXPECT_EQ(after.scroll, before.scroll);
            } else if (!after.animates && after.pixels != before.pixels) {
                ++shown_changes;
            }
            before = std::move(after);
        }
    }
    // Both sides were met many times: frames left out, and changes the key caught.
    EXPECT_GT(skippable, 60u);
    // Requiring more than 60 skips and more than 40 shown changes keeps the test from passing with
    // a key that always changes or never changes.
    EXPECT_GT(shown_changes, 40u);
}

TEST(FrameKey, WhatMovesByItselfAnimates) {
    DrawFixture f(1280, 720);
    f.fill_chart(3);
    // A chart with nothing playing is still; playback animates, pausing stops it, and an update
    // install animates.
    EXPECT_FALSE(frame_animates(f.state, *f.player));
    f.play(f.state.list[0], 10);
    EXPECT_TRUE(frame_animates(f.state, *f.player));
    f.pause_now();
    EXPECT_FALSE(frame_animates(f.state, *f.player));
    f.state.update_installing = true;
    EXPECT_TRUE(frame_animates(f.state, *f.player));
    f.state.update_installing = false;
    f.state.mode = AppMode::NowPlaying;
    f.state.lyrics_loading = true;
    EXPECT_FALSE(frame_animates(f.state, *f.player));  // the vinyl view shows no spinner
    f.state.lyrics_view = true;
    EXPECT_TRUE(frame_animates(f.state, *f.player));
}

}  // namespace
}  // namespace wavelark
