// The player's controls and movement: keys to velocity, and each frame's move and wall test.
// Reads the tunnel's columns but never changes them.
#pragma once

#include "game/state.h"
#include "geometry/geometry.h"

constexpr int32_t FALL_STEP_FRAMES = 10;
constexpr int32_t MAX_FALL = 6;

// Turns an arrow-key press or release into a change of the player's velocity: the events of a
// play frame's drain, and those the keyboard's bookkeeping makes of the keys held into a game
// and of SDL's key table when the focus returns.
void handleKey(Player& player, const SDL_Event& event);
// Moves the player one play frame and tests it against every column; a hit ends the game.
void updatePlayer(Player& player, GameState& state);
