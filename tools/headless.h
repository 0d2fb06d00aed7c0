// The tools' start-up: the game's own, on SDL's dummy display, with no window and no sound.
#pragma once

#include <cstdint>

#include "game/state.h"

// Puts SDL on its dummy video and sound drivers, unless the environment already names others.
void useDummyDrivers();
// The game's start-up on the dummy drivers, with a seed given as any 32-bit value, signed or
// unsigned as the clock gives it. Returns the start-up's status.
int startHeadless(GameState& state, Player& player, int64_t seed);
