// The ring of wall columns: its start layout, scrolling, regeneration and closing. No SDL calls.
#pragma once

#include "game/state.h"

constexpr int32_t COLUMN_START_GAP = 80;
constexpr int32_t COLUMN_START_Y = -120;
constexpr int32_t COLUMN_MIN_GAP = 80;
constexpr int32_t COLUMN_MAX_GAP = 120;
constexpr int32_t SCROLL_STEP = 2;
constexpr int32_t COLUMN_EXIT_X = -SPRITE_SIZE;
constexpr int32_t COLUMN_ENTRY_X = SCREEN_W;
// A column is regenerated only on reaching exactly COLUMN_EXIT_X: every column's path from its
// start and from the entry must land on it, or the column would scroll on off the screen.
static_assert(SPRITE_SIZE % SCROLL_STEP == 0 && (COLUMN_ENTRY_X - COLUMN_EXIT_X) % SCROLL_STEP == 0,
              "the scroll step must divide the column width and the way across the screen");

void resetTunnel(GameState& state);
void advanceTunnel(GameState& state);
void narrowTunnel(GameState& state);

// The smallest and largest passage offset y that keep every passage row, from
// y + WALL_HEIGHT - gap/2 to y + WALL_HEIGHT + gap/2 - 1, within the screen.
int32_t minPassageY(int32_t gap);
int32_t maxPassageY(int32_t gap);
