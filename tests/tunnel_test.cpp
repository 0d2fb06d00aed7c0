// The tunnel's generator and columns: exact sequences, regenerations, the pull and keeping
// each column within reach, the clamp, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "geometry/geometry.h"
#include "tunnel/tunnel.h"

namespace {

uint32_t draw(TunnelRandom& random) {
    return static_cast<uint32_t>(nextRandom(random));
}

TEST(TunnelRandom, GivesTheKnownSequences) {
    struct Case {
        int32_t seed;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, {0xDEADBEEF, 0xDEADBECD}},
        {1, {0xDEADBE6F, 0xDEADFECD, 0xB1367722}},
        {100, {0xDEAD8CEF, 0xDEB4BECD, 0xBD967722}},
    };
    for (const Case& c : cases) {
        TunnelRandom random{};
        seedRandom(random, c.seed);
        EXPECT_EQ(static_cast<uint32_t>(random.stir), 0xDEADBEEFu);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(draw(random), c.expected[i]) << "seed " << c.seed << ", draw " << i + 1;
        }
    }
}

TEST(TunnelRandom, ReseedingRepeatsTheSequence) {
    for (int32_t seed : {0, 1, -1, 2147483647, -2147483647 - 1, 1766052000}) {
        TunnelRandom random{};
        seedRandom(random, seed);
        std::vector<int32_t> first;
        for (int i = 0; i < 50; ++i) {
            first.push_back(nextRandom(random));
        }
        seedRandom(random, seed);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(nextRandom(random), first[i]) << "seed " << seed;
        }
    }
}

GameState freshTunnel(int32_t seed) {
    GameState state{};
    resetTunnel(state);
    seedRandom(state.random, seed);
    return state;
}

TEST(Tunnel, StartLayoutWaitsOffScreenToTheRight) {
    GameState state = freshTunnel(0);
    for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
        EXPECT_EQ(state.columns[i].gap, 80);
        EXPECT_EQ(state.columns[i].x, 320 + 16 * i);
        EXPECT_EQ(state.columns[i].y, -120);
    }
    EXPECT_EQ(state.columns[20].x, 640);
}

TEST(Tunnel, FirstRegenerationsFollowTheSeed) {
    struct Expected {
        int32_t gap;
        int32_t y;
    };
    struct Case {
        int32_t seed;
        Expected columns[5];
    };
    const Case cases[] = {
        {0, {{80, -109}, {120, -108}, {92, -115}, {82, -126}, {120, -116}}},
        {1, {{80, -113}, {120, -116}, {120, -111}, {94, -94}, {120, -88}}},
    };
    for (const Case& c : cases) {
        GameState state = freshTunnel(c.seed);
        int frame = 0;
        for (int32_t i = 0; i < 5; ++i) {
            int regenerationFrame = 168 + 8 * i;
            while (frame < regenerationFrame - 1) {
                advanceTunnel(state);
                ++frame;
            }
            EXPECT_EQ(state.columns[i].x, -14) << "seed " << c.seed << ", column " << i;
            advanceTunnel(state);
            ++frame;
            EXPECT_EQ(state.columns[i].x, 320) << "seed " << c.seed << ", column " << i;
            EXPECT_EQ(state.columns[i].gap, c.columns[i].gap)
                << "seed " << c.seed << ", column " << i;
            EXPECT_EQ(state.columns[i].y, c.columns[i].y) << "seed " << c.seed << ", column " << i;
        }
    }
}

TEST(Tunnel, ExactlyOneColumnRegeneratesEveryEightFramesInIndexOrder) {
    GameState state = freshTunnel(-7);
    int32_t expectedNext = 0;
    for (int frame = 1; frame <= 5000; ++frame) {
        TunnelRandom before = state.random;
        GameState previous = state;
        advanceTunnel(state);
        int regenerated = 0;
        for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
            if (state.columns[i].x > previous.columns[i].x) {
                ++regenerated;
                EXPECT_EQ(i, expectedNext) << "frame " << frame;
            }
            EXPECT_EQ(state.columns[i].x % 2, 0);
        }
        if (frame >= 168 && (frame - 168) % 8 == 0) {
            EXPECT_EQ(regenerated, 1) << "frame " << frame;
            // Exactly three draws per regenerated column.
            for (int d = 0; d < 3; ++d) {
                nextRandom(before);
            }
            EXPECT_EQ(before.value, state.random.value) << "frame " << frame;
            expectedNext = (expectedNext + 1) % COLUMN_COUNT;
        } else {
            EXPECT_EQ(regenerated, 0) << "frame " << frame;
            EXPECT_EQ(before.value, state.random.value) << "frame " << frame;
        }
    }
}

// With seed 0 the first draws move a passage 11 rows down with a gap of 80. Column 1 is
// then pulled 40 rows toward its left neighbour, and moved on by 40 more only where the two
// would share fewer than 16 safe rows (more than 47 rows apart, with gaps of 80).
TEST(Tunnel, RegeneratedColumnIsPulledTowardItsLeftNeighbour) {
    struct Case {
        int32_t startY;
        int32_t neighbourY;
        int32_t expectedY;
    };
    const Case cases[] = {
        {-120, -100, -109}, // within 20 rows: left alone
        {-120, -169, -149}, // 60 rows higher up: moved only 40 toward it
        {-120, -200, -189}, // 91 rows higher up: 51 apart after the pull, so moved on
        {-120, -129, -149}, // exactly 20 rows: pulled
        {-120, -49, -69},   // 60 rows lower down: moved only 40 toward it
        {-160, -60, -69},   // 89 rows lower down: 49 apart after the pull, so moved on
        {-120, -89, -69},   // exactly 20 rows: pulled
    };
    for (const Case& c : cases) {
        GameState state = freshTunnel(0);
        state.columns[0] = Column{80, 100, c.neighbourY};
        state.columns[1] = Column{80, -14, c.startY};
        advanceTunnel(state);
        EXPECT_EQ(state.columns[1].x, 320);
        EXPECT_EQ(state.columns[1].gap, 80);
        EXPECT_EQ(state.columns[1].y, c.expectedY) << "neighbour at " << c.neighbourY;
    }
}

// Where the ring wraps round, column 0 meets column 20. With seed 0 the draws move column 0
// 11 rows down (gap 80, -120 to -109, sprite tops 92 to 154 safe); it is then moved 40 rows at
// a time toward column 20 until the two share 16 safe rows, the sprite's height, and the craft
// can climb or sink to them in the 8 frames it spends beside column 20 (28 rows in its 7 moves
// there, from the rows it can come in at from column 19); it is left as drawn when it can.
TEST(Tunnel, ColumnZeroIsKeptWithinReachOfColumnTwenty) {
    struct Case {
        const char* name;
        int32_t startY;
        Column nineteen, twenty;
        int32_t expectedY;
    };
    const Case cases[] = {
        {"column 20 far higher up", -120, {80, 288, -200}, {80, 304, -200}, -189},
        {"column 20 far lower down", -120, {80, 288, -40}, {80, 304, -40}, -69},
        {"16 rows shared: untouched", -120, {80, 288, -156}, {80, 304, -156}, -109},
        {"15 rows shared: one step", -120, {80, 288, -157}, {80, 304, -157}, -149},
        {"already close: untouched", -120, {120, 288, -100}, {120, 304, -100}, -109},
        {"from off the screen, step by step", 500, {80, 288, -120}, {80, 304, -120}, -89},
        // Column 19's safe rows 141 to 203 and column 0's 36 to 98 leave the craft tops 137 to
        // 183 to come in at beside column 20 (81 to 183), and 81 to 102 to leave from.
        {"18 rows shared, a climb of 35", -176, {80, 288, -60}, {120, 304, -100}, -125},
        {"a climb of 29: one step", -170, {80, 288, -60}, {120, 304, -100}, -119},
        {"a climb of 28: untouched", -169, {80, 288, -60}, {120, 304, -100}, -158},
        // Column 19's safe rows 21 to 83 leave the craft tops 81 to 87 to come in at beside
        // column 20; column 0's 151 to 213 leave 147 to 183 to go on from: a sink of 60.
        {"a sink of 60: one step", -61, {80, 288, -180}, {120, 304, -100}, -90},
        {"a sink of 28: untouched", -93, {80, 288, -180}, {120, 304, -100}, -82},
    };
    for (const Case& c : cases) {
        GameState state = freshTunnel(0);
        state.columns[0] = Column{80, -14, c.startY};
        state.columns[19] = c.nineteen;
        state.columns[20] = c.twenty;
        GameState before = state;
        advanceTunnel(state);
        EXPECT_EQ(state.columns[0].x, 320) << c.name;
        EXPECT_EQ(state.columns[0].gap, 80) << c.name;
        EXPECT_EQ(state.columns[0].y, c.expectedY) << c.name;
        EXPECT_GE(sharedSafeRows(state.columns[0], state.columns[20]), 16) << c.name;
        for (int32_t i = 1; i < COLUMN_COUNT; ++i) {
            EXPECT_EQ(state.columns[i].gap, before.columns[i].gap) << c.name << ", column " << i;
            EXPECT_EQ(state.columns[i].y, before.columns[i].y) << c.name << ", column " << i;
        }
        for (int d = 0; d < 3; ++d) {
            nextRandom(before.random);
        }
        EXPECT_EQ(state.random.value, before.random.value) << c.name << ": three draws";
        EXPECT_EQ(state.random.stir, before.random.stir) << c.name << ": three draws";
    }
}

// Over long games of many seeds, every column as it is drawn (the screen clamp included)
// leaves room for the sprite with the one before it, the seam's included. Two of these seeds
// (1700015838 and 1700063352) have an ordinary step within their first 50,000 play frames to
// which the pull alone, with the seam kept within reach, leaves no row in common.
TEST(Tunnel, EveryColumnLeavesTheSpriteRoomToCross) {
    for (uint32_t i = 0; i < 20; ++i) {
        int32_t seed = static_cast<int32_t>(1700000000u + 7919u * i);
        GameState state = freshTunnel(seed);
        for (int frame = 1; frame <= 50000; ++frame) {
            advanceTunnel(state);
            for (int32_t c = 0; c < COLUMN_COUNT; ++c) {
                if (state.columns[c].x != 320) {
                    continue;
                }
                const Column& left = state.columns[(c + COLUMN_COUNT - 1) % COLUMN_COUNT];
                ASSERT_GE(sharedSafeRows(state.columns[c], left), 16)
                    << "seed " << seed << ", frame " << frame << ", column " << c;
            }
        }
    }
}

// The passage rows run from y + 240 - gap/2 to y + 240 + gap/2 - 1.
int32_t passageTop(const Column& column) {
    return column.y + 240 - column.gap / 2;
}
int32_t passageBottom(const Column& column) {
    return column.y + 240 + column.gap / 2 - 1;
}

TEST(Tunnel, ARegeneratedPassageIsKeptOnTheScreen) {
    struct Case {
        const char* name;
        int32_t startY;
        bool touchesTop;
    };
    const Case cases[] = {
        {"from far below", 0, false},
        {"from far above", -240, true},
        {"from off the screen", 500, false},
    };
    for (const Case& c : cases) {
        GameState state = freshTunnel(0);
        state.columns[0] = Column{80, -14, c.startY};
        // Column 20 where the draws take column 0 (11 rows down), so that only the clamp acts.
        state.columns[20] = Column{80, 304, c.startY + 11};
        advanceTunnel(state);
        const Column& column = state.columns[0];
        if (c.touchesTop) {
            EXPECT_EQ(passageTop(column), 0) << c.name;
        } else {
            EXPECT_EQ(passageBottom(column), 239) << c.name;
        }
    }
}

TEST(Tunnel, PassagesStayOnTheScreenThroughLongGames) {
    for (int32_t s = 0; s < 40; ++s) {
        int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(s) * 0x9E3779B9u);
        GameState state = freshTunnel(seed);
        for (int frame = 1; frame <= 30000; ++frame) {
            advanceTunnel(state);
            for (const Column& column : state.columns) {
                ASSERT_GE(column.gap, 80) << "seed " << seed << ", frame " << frame;
                ASSERT_LE(column.gap, 120) << "seed " << seed << ", frame " << frame;
                ASSERT_GE(passageTop(column), 0) << "seed " << seed << ", frame " << frame;
                ASSERT_LE(passageBottom(column), 239) << "seed " << seed << ", frame " << frame;
            }
        }
    }
}

TEST(Tunnel, NarrowingClosesEveryPassageAndStopsAtZero) {
    GameState state = freshTunnel(0);
    state.columns[0].gap = 120;
    state.columns[1].gap = 1;
    state.columns[2].gap = 0;
    Column before[COLUMN_COUNT];
    std::copy(std::begin(state.columns), std::end(state.columns), before);

    narrowTunnel(state);
    EXPECT_EQ(state.columns[0].gap, 119);
    EXPECT_EQ(state.columns[1].gap, 0);
    EXPECT_EQ(state.columns[2].gap, 0);
    for (int frame = 2; frame <= 119; ++frame) {
        narrowTunnel(state);
    }
    EXPECT_EQ(state.columns[0].gap, 1);
    narrowTunnel(state);
    EXPECT_EQ(state.columns[0].gap, 0) << "120 reaches 0 on the 120th frame";
    for (int frame = 0; frame < 300; ++frame) {
        narrowTunnel(state);
    }
    for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
        EXPECT_EQ(state.columns[i].gap, 0);
        EXPECT_EQ(state.columns[i].x, before[i].x) << "narrowing moves nothing";
        EXPECT_EQ(state.columns[i].y, before[i].y) << "narrowing moves nothing";
    }
}

} // namespace
