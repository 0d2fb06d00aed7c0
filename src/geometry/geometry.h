// The craft beside a column: which columns the wall test looks at, where it touches a strip, the
// rows where it touches neither, how far its keys move it in a frame, and whether it can pass
// from one column to the next. Below both the player and the tunnel: the wall test, the
// tunnel's reach mend, the autopilot and the solver share it.
#pragma once

#include "game/state.h"

// The pixels a held arrow moves the craft in a frame, across or up and down.
constexpr int32_t KEY_SPEED = 4;

// Whether the wall test looks at a column whose left edge is at `columnX` for a sprite whose
// left edge is at `playerX`: only that edge is tested against the column's span, both ends
// included, so a sprite on the boundary between two columns meets both.
bool columnMeetsPlayer(int32_t columnX, int32_t playerX);
// Whether the wall test finds a sprite whose top is at `y` beside `column` on its top strip, and
// on its bottom strip.
bool touchesTop(const Column& column, int32_t y);
bool touchesBottom(const Column& column, int32_t y);

// The rows the sprite's top may take beside a column without the wall test finding it on
// either strip, `first` to `last` inclusive: from the row below the top test's last to the row
// above the bottom test's first.
struct SafeRows {
    int32_t first;
    int32_t last;
};
SafeRows safeRows(const Column& column);
// How many rows both columns leave safe for the sprite's top.
int32_t sharedSafeRows(const Column& a, const Column& b);

// How many rows the craft must climb or sink beside `left`, from the rows where it comes in from
// `leftOfLeft` to the nearest from which it can go on to `column`.
int32_t climbBeside(const Column& column, const Column& left, const Column& leftOfLeft);
// Whether the craft can pass from `left` to `column`: the two share room for the whole sprite,
// and the craft, come in from `leftOfLeft`, can reach it with the keys in the `framesBeside`
// frames it spends beside `left`.
bool withinReach(const Column& column, const Column& left, const Column& leftOfLeft,
                 int32_t framesBeside);
