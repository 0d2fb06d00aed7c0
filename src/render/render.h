// Everything that touches pixels or the window: the video mode, the sprite sheet, drawing
// and captions. Game rules live elsewhere; this file only reads the records.
#pragma once

#include "game/state.h"

// Sets the video mode, with the game's icon given to the window first; from then on a lost
// display ends the game at once (status 1).
SDL_Surface* openScreen();
// SDL 1.2 takes a window's icon only before the video mode is set, and once SDL is up.
void setWindowIcon();
SDL_Surface* loadImage(const char* path);
// Loads the sheet into the three images and reports a failure once on standard error.
void loadImages(GameState& state);
void freeImages(GameState& state);

// The frame's drawing: each draws nothing while state.drawing is off.
void clearScreen(GameState& state);
void drawTitle(GameState& state);
void drawPlayer(GameState& state, const Player& player);
void drawColumns(GameState& state);
void presentFrame(GameState& state);
// The ghost as state.ghost has it: its craft translucent, or the mark of its crash.
void drawGhost(GameState& state);

void setCaption(const char* captionFormat, int32_t number);
// The caption of the game's frames: set as above, and not at all for a detached game, which has
// no window.
void setCaption(const GameState& state, const char* captionFormat, int32_t number);
void setFixedCaption(const char* caption);
// The caption as the window system holds it, or "" when none is set.
const char* currentCaption();

constexpr const char* CAPTION_START = "gandrel by mostavin";
constexpr const char* CAPTION_SCORE = "score: %d";
constexpr const char* CAPTION_GAME_OVER = "game over! your score: %d";
constexpr const char* CAPTION_PAUSED = "paused: press an arrow key";
// The room a caption has, its last byte included.
constexpr size_t CAPTION_SIZE = 64;
