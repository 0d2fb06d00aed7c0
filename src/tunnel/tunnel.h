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

void resetTunnel(GameState& state);
void advanceTunnel(GameState& state);
void narrowTunnel(GameState& state);

// The smallest and largest passage offset y that keep every passage row, from
// y + 240 - gap/2 to y + 240 + gap/2 - 1, within the screen.
int32_t minPassageY(int32_t gap);
int32_t maxPassageY(int32_t gap);
