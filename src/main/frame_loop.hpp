#pragma once
#include "main/app_context.hpp"
#include "main/frame_show.hpp"

namespace wavelark {

// Handles one background job's result.
void handle_app_message(AppContext& app, AppMessage message);
// The per-frame check of the player's child process, with the end-of-track test.
void poll_pipeline(AudioPlayer& player);
// Starts the entry after the selected one when the playing track finished.
void auto_advance(AppContext& app);
// The chart list of a chart tab from the chart store or the built-in chart, with its status text.
void reload_chart_list(AppContext& app, BrowserTab tab);
// One frame after its tick: count it, drain the messages, check the player, drain the input,
// request the covers, draw for the clock's instant and present, and the screenshot check. False
// when the frame took the screenshot and the loop must end.
bool run_frame(AppContext& app, ShownFrame& shown);
// Runs frames until `running` is cleared or the screenshot is taken; returns the exit status.
int run_frame_loop(AppContext& app);

}  // namespace wavelark
