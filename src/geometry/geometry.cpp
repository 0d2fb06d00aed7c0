// The craft beside a column, in pixels: the wall test's ranges, the safe rows between them, and
// the climb from one column's safe rows to the next's.
#include "geometry/geometry.h"

#include <algorithm>

namespace {

// The safe rows of `column` that one move of the keys (KEY_SPEED rows) joins to a safe row of
// `other`: where the craft can come in beside it from `other`, or go on from it to `other`.
SafeRows rowsWithinAMove(const Column& column, const Column& other) {
    SafeRows rows = safeRows(column);
    SafeRows near = safeRows(other);
    return SafeRows{std::max(rows.first, near.first - KEY_SPEED),
                    std::min(rows.last, near.last + KEY_SPEED)};
}

} // namespace

bool columnMeetsPlayer(int32_t columnX, int32_t playerX) {
    return columnX <= playerX && playerX <= columnX + SPRITE_SIZE;
}

// Deliberately lenient and a little lopsided, as the game has always been: each range
// includes the passage row next to its strip, the top range starts at the column's own y
// rather than the strip's first row, and the bottom range ends a whole gap further down.
bool touchesTop(const Column& column, int32_t y) {
    return column.y <= y && y < safeRows(column).first;
}

bool touchesBottom(const Column& column, int32_t y) {
    return safeRows(column).last < y && y <= column.y + column.gap + 2 * WALL_HEIGHT;
}

SafeRows safeRows(const Column& column) {
    return SafeRows{column.y - column.gap / 2 + WALL_HEIGHT + 1,
                    column.y + column.gap / 2 + WALL_HEIGHT - SPRITE_SIZE - 1};
}

int32_t sharedSafeRows(const Column& a, const Column& b) {
    SafeRows rowsA = safeRows(a);
    SafeRows rowsB = safeRows(b);
    return std::max(0, std::min(rowsA.last, rowsB.last) - std::max(rowsA.first, rowsB.first) + 1);
}

int32_t climbBeside(const Column& column, const Column& left, const Column& leftOfLeft) {
    SafeRows in = rowsWithinAMove(left, leftOfLeft);
    SafeRows out = rowsWithinAMove(left, column);
    if (in.first > in.last || out.first > out.last) {
        return 0; // with no rows to come in at or go on from, only the shared rows tell
    }
    // Up when the rows to come in at lie below those to go on from, down when above.
    return std::max({0, in.first - out.last, out.first - in.last});
}

bool withinReach(const Column& column, const Column& left, const Column& leftOfLeft,
                 int32_t framesBeside) {
    // Its moves beside `left` are one fewer than its frames there.
    return sharedSafeRows(column, left) >= SPRITE_SIZE &&
           climbBeside(column, left, leftOfLeft) <= KEY_SPEED * (framesBeside - 1);
}
