// The tunnel's columns: laid out, scrolled, regenerated from the generator and closed after a
// crash.
#include "tunnel/tunnel.h"

#include <cstdlib>

#include "geometry/geometry.h"

namespace {

// How far a regenerated column is moved toward its left neighbour when it lies too far away.
constexpr int32_t PULL_STEP = 40;

#ifndef GANDREL_UNMENDED_TUNNEL
// The frames the craft at x 0 spends beside each column: a column's width at the scroll's pace.
constexpr int32_t FRAMES_PER_COLUMN = SPRITE_SIZE / SCROLL_STEP;

// Deliberate mend: the craft can always pass from every column to the next. The pull alone
// does not see to it: column 0 gets no pull toward column 20, its left neighbour where the ring
// wraps round, so at that seam the passage could jump by any amount; and the one pull of 40
// rows the others get falls short when the passage has moved far in one round of the ring.
// Either would leave a wall nobody can pass, which would end every game of the run at the same
// score. So a regenerated column is moved on toward its left neighbour, in the pull's own
// steps, until the two share room for the whole sprite and the craft can climb or sink to that
// room in time; a column within reach already is left as it was drawn. (The steps stop within
// one of the neighbour, where another would only overshoot it; in 4,000 seeds of 100,000 play
// frames a column never stopped there still out of reach.)
void keepWithinReach(Column& column, const Column& left, const Column& leftOfLeft) {
    while (!withinReach(column, left, leftOfLeft, FRAMES_PER_COLUMN) &&
           std::abs(column.y - left.y) > PULL_STEP) {
        column.y += column.y > left.y ? -PULL_STEP : PULL_STEP;
    }
}
#else
// A test build leaves the mend out, to show what the mend changes.
void keepWithinReach(Column&, const Column&, const Column&) {}
#endif

void regenerateColumn(GameState& state, int32_t i) {
    Column& column = state.columns[i];
    column.x = COLUMN_ENTRY_X;

    int32_t r1 = nextRandom(state.random);
    int32_t r2 = nextRandom(state.random);
    int32_t shift = r2 % 20;
    if (r1 % 2 == 0) {
        column.y += shift;
    } else {
        column.y -= shift;
    }

    int32_t r3 = nextRandom(state.random);
    column.gap = r3 % 100 + 100;
    if (column.gap < COLUMN_MIN_GAP) {
        column.gap = COLUMN_MIN_GAP;
    }
    if (column.gap > COLUMN_MAX_GAP) {
        column.gap = COLUMN_MAX_GAP;
    }

    // Pull toward the left neighbour. Column 0 gets no such pull: it sets the course that the
    // others follow.
    const Column& left = state.columns[(i + COLUMN_COUNT - 1) % COLUMN_COUNT];
    const Column& leftOfLeft = state.columns[(i + COLUMN_COUNT - 2) % COLUMN_COUNT];
    if (i > 0) {
        if (column.y >= left.y + 20) {
            column.y -= PULL_STEP;
        } else if (column.y <= left.y - 20) {
            column.y += PULL_STEP;
        }
    }
    keepWithinReach(column, left, leftOfLeft);

    // Deliberate: the passage's random walk has no bound of its own, and left alone it
    // drifts off the screen within minutes. This keeps every passage row within 0 to 239, so
    // the passage never leaves the screen; the first regenerations never reach the limits.
    // (That the craft can pass from each column to the next is kept just above.)
    if (column.y < minPassageY(column.gap)) {
        column.y = minPassageY(column.gap);
    }
    if (column.y > maxPassageY(column.gap)) {
        column.y = maxPassageY(column.gap);
    }
}

} // namespace

int32_t minPassageY(int32_t gap) {
    return gap / 2 - WALL_HEIGHT;
}

int32_t maxPassageY(int32_t gap) {
    return SCREEN_H - WALL_HEIGHT - gap / 2;
}

void resetTunnel(GameState& state) {
    for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
        state.columns[i] = Column{COLUMN_START_GAP, SCREEN_W + SPRITE_SIZE * i, COLUMN_START_Y};
    }
}

void advanceTunnel(GameState& state) {
    for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
        state.columns[i].x -= SCROLL_STEP;
        if (state.columns[i].x == COLUMN_EXIT_X) {
            regenerateColumn(state, i);
        }
    }
}

void narrowTunnel(GameState& state) {
    for (Column& column : state.columns) {
        if (column.gap > 0) {
            column.gap -= 1;
        }
    }
}
