// The player's controls and movement: keys to velocity, and each frame's move and wall test.
#pragma once

#include "game/state.h"
