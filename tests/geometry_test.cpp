// The craft beside a column: the climb from the rows where it comes in beside a column to those
// from which it can go on, either way, and whether that leaves the next column within reach.
#include <gtest/gtest.h>

#include "geometry/geometry.h"

namespace {

// Safe rows of these columns, for the sprite's top: gap 80 at y -60, 141 to 203; gap 120 at
// y -100, 81 to 183; gap 80 at y -180, 21 to 83.
TEST(Geometry, TheClimbBesideAColumnCountsRowsUpAndRowsDown) {
    const Column middle{120, 0, -100};
    struct Case {
        const char* name;
        Column leftOfLeft;
        Column column;
        int32_t climb;
    };
    const Case cases[] = {
        // In at 137 to 183, beside the low column before; on from 81 to 102, to a high one.
        {"up, from rows below", {80, 0, -60}, {80, 0, -165}, 35},
        // In at 81 to 87, beside the high column before; on from 147 to 183, to a low one.
        {"down, from rows above", {80, 0, -180}, {80, 0, -50}, 60},
        {"down by 28", {80, 0, -180}, {80, 0, -82}, 28},
        {"the same rows in and on", {80, 0, -100}, {80, 0, -100}, 0},
        {"no rows to come in at", {80, 0, 200}, {80, 0, -50}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(climbBeside(c.column, middle, c.leftOfLeft), c.climb) << c.name;
    }
}

// In the 8 frames beside a column the keys move the craft 7 times, 4 rows each: 28 rows.
TEST(Geometry, TheNextColumnIsWithinReachOfAClimbOfUpTo28RowsWithRoomForTheSprite) {
    const Column middle{120, 0, -100};
    const Column above{80, 0, -180};
    struct Case {
        const char* name;
        Column column;
        int32_t framesBeside;
        bool reached;
    };
    const Case cases[] = {
        {"28 rows down", {80, 0, -82}, 8, true},
        {"29 rows down", {80, 0, -81}, 8, false},
        {"29 rows down, a frame longer beside it", {80, 0, -81}, 9, true},
        // Safe rows 251 to 313 share none with the middle column's 81 to 183.
        {"no room shared", {80, 0, 50}, 100, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withinReach(c.column, middle, above, c.framesBeside), c.reached) << c.name;
    }
    EXPECT_EQ(sharedSafeRows(Column{80, 0, -60}, middle), 43);
    EXPECT_EQ(sharedSafeRows(Column{80, 0, 50}, middle), 0);
}

} // namespace
