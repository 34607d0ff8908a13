#pragma once
// The whole screen of one frame: the browser in every mode, then the now-playing screen over all of
// it or the search keyboard over part of it. Called with the covers lock held.
#include <string>
#include <unordered_map>

#include "audio/audio_player.hpp"
#include "engine/cover_art/cover_image.hpp"
#include "graphics/graphics.hpp"
#include "main/app_state.hpp"

namespace wavelark {

using CoverImages = std::unordered_map<std::string, CoverImage>;

void draw_screen(Graphics& graphics, AppState& state, const AudioPlayer& player, const CoverImages& covers);

}  // namespace wavelark
