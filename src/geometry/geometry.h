// The craft beside a column: which columns the wall test looks at, the rows where the craft
// touches neither strip, and how far its keys move it in a frame. Below both the player and the
// tunnel: the wall test, the tunnel's reach mend, the autopilot and the solver share it.
#pragma once

#include "game/state.h"

// The pixels a held arrow moves the craft in a frame, across or up and down.
constexpr int32_t KEY_SPEED = 4;

// The rows the sprite's top may take beside a column without the wall test finding it on
// either strip, `first` to `last` inclusive: from the row below the top test's last to the row
// above the bottom test's first.
struct SafeRows {
    int32_t first;
    int32_t last;
};
SafeRows safeRows(const Column& column);

// Whether the wall test looks at a column whose left edge is at `columnX` for a sprite whose
// left edge is at `playerX`: only that edge is tested against the column's span, both ends
// included, so a sprite on the boundary between two columns meets both.
bool columnMeetsPlayer(int32_t columnX, int32_t playerX);
