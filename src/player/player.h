// The player's controls and movement: keys to velocity, and each frame's move and wall test.
// Reads the tunnel's columns but never changes them.
#pragma once

#include "game/state.h"
#include "geometry/geometry.h"

constexpr int32_t FALL_STEP_FRAMES = 10;
constexpr int32_t MAX_FALL = 6;

// Turns an arrow-key press or release into a change of the player's velocity.
void handleKey(Player& player, const SDL_Event& event);
// Notes an arrow key going down or up in `keysDown`, whatever the phase.
void trackKey(uint8_t& keysDown, const SDL_Event& event);
// Counts the press of every arrow key that is down but whose press this game has not counted.
void countKeysDown(Player& player, uint8_t keysDown);
// Takes the arrow keys' real state, SDL's key table, after the window regains the focus.
// `counting` says whether the player's counted presses follow it too (in play).
void takeKeyboardState(Player& player, uint8_t& keysDown, const Uint8* keyState, bool counting);
// Moves the player one play frame and tests it against every column; a hit ends the game.
void updatePlayer(Player& player, GameState& state);
