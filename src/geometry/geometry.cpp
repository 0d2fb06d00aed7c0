// The craft beside a column: the safe rows and the columns the wall test meets, in pixels.
#include "geometry/geometry.h"

SafeRows safeRows(const Column& column) {
    return SafeRows{column.y - column.gap / 2 + WALL_HEIGHT + 1,
                    column.y + column.gap / 2 + WALL_HEIGHT - SPRITE_SIZE - 1};
}

bool columnMeetsPlayer(int32_t columnX, int32_t playerX) {
    return columnX <= playerX && playerX <= columnX + SPRITE_SIZE;
}
