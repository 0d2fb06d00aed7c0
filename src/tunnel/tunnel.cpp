// The tunnel's columns: laid out, scrolled, regenerated from the generator and closed after a
// crash.
#include "tunnel/tunnel.h"

namespace {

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

    // Pull toward the left neighbour. Column 0 is left alone, as it always has been, even
    // though column 20 is its neighbour; it sets the course that the others follow.
    if (i > 0) {
        int32_t neighbourY = state.columns[i - 1].y;
        if (column.y >= neighbourY + 20) {
            column.y -= 40;
        } else if (column.y <= neighbourY - 20) {
            column.y += 40;
        }
    }

    // Deliberate: the passage's random walk has no bound of its own, and left alone it
    // drifts off the screen within minutes. Keeping every passage row within 0 to 239
    // keeps the tunnel flyable for ever; the first regenerations never reach the limits.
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
