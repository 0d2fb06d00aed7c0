// The player: keys to velocity, the fall speed, the screen edges and the wall test.
#include <gtest/gtest.h>

#include <vector>

#include "input/keys.h"
#include "player/player.h"
#include "render/render.h"
#include "support.h"

namespace {

// Drives a player with key events and single frames, then compares the position, velocity, fall
// and game phase that result. Key events go through handleKey, which takes no GameState;
// updatePlayer then runs one frame of the player against a GameState, and the tests read both
// afterwards. Starting states come from emptyTunnel and at, with single fields or columns
// overwritten before the first frame. With tick and fall at 0 one frame adds no fall, so a
// one-frame test can put a change of y down to the keys, the screen edge or the walls.
void press(Player& player, SDLKey key) {
    handleKey(player, keyEvent(SDL_KEYDOWN, key));
}

void release(Player& player, SDLKey key) {
    handleKey(player, keyEvent(SDL_KEYUP, key));
}

// A tunnel whose columns are all far to the right, out of the sprite's reach.
GameState emptyTunnel() {
    GameState state{};
    // Every column has to be moved away: a zeroed one would sit at x 0, where a player could meet
    // it. The right edge holds the sprite at x 304 or less, well short of 1000.
    for (Column& column : state.columns) {
        column = Column{80, 1000, -120};
    }
    // Starting in play makes a crash visible as a change to PHASE_GAME_OVER.
    state.phase = PHASE_PLAY;
    return state;
}

Player at(int32_t x, int32_t y) {
    Player player{};
    player.x = x;
    player.y = y;
    return player;
}

TEST(HandleKey, PressesAndReleasesSetTheVelocity) {
    // The events run in order on one new player with no frame between them, so tick is exactly
    // what handleKey left.
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        int32_t dx;
        int32_t dy;
        int32_t tick;
    };
    // Each held key adds its own 4, so opposite keys cancel: 4 - 4 = 0. Up also sets tick to 9,
    // one short of the 10 at which a fall step comes due, and its release leaves that 9 in place.
    // A repeated press must not add again, or dy would reach 8.
    const Case cases[] = {
        {"right", {keyEvent(SDL_KEYDOWN, SDLK_RIGHT)}, 4, 0, 0},
        {"left", {keyEvent(SDL_KEYDOWN, SDLK_LEFT)}, -4, 0, 0},
        {"down", {keyEvent(SDL_KEYDOWN, SDLK_DOWN)}, 0, 4, 0},
        {"up arms the fall step", {keyEvent(SDL_KEYDOWN, SDLK_UP)}, 0, -4, 9},
        {"right and left",
         {keyEvent(SDL_KEYDOWN, SDLK_RIGHT), keyEvent(SDL_KEYDOWN, SDLK_LEFT)},
         0,
         0,
         0},
        {"up and down",
         {keyEvent(SDL_KEYDOWN, SDLK_DOWN), keyEvent(SDL_KEYDOWN, SDLK_UP)},
         0,
         0,
         9},
        {"pressed and released",
         {keyEvent(SDL_KEYDOWN, SDLK_RIGHT), keyEvent(SDL_KEYDOWN, SDLK_UP),
          keyEvent(SDL_KEYUP, SDLK_RIGHT), keyEvent(SDL_KEYUP, SDLK_UP)},
         0,
         0,
         9},
        {"other keys", {keyEvent(SDL_KEYDOWN, SDLK_a), keyEvent(SDL_KEYDOWN, SDLK_SPACE)}, 0, 0, 0},
        {"other events", {SDL_Event{SDL_MOUSEMOTION}, SDL_Event{SDL_QUIT}}, 0, 0, 0},
        // Deliberate: unpaired events count for nothing.
        {"release never pressed",
         {keyEvent(SDL_KEYUP, SDLK_RIGHT), keyEvent(SDL_KEYUP, SDLK_UP)},
         0,
         0,
         0},
        {"second press of a held key",
         {keyEvent(SDL_KEYDOWN, SDLK_DOWN), keyEvent(SDL_KEYDOWN, SDLK_DOWN)},
         0,
         4,
         0},
        {"second release",
         {keyEvent(SDL_KEYDOWN, SDLK_LEFT), keyEvent(SDL_KEYUP, SDLK_LEFT),
          keyEvent(SDL_KEYUP, SDLK_LEFT)},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        Player player{};
        for (const SDL_Event& event : c.events) {
            handleKey(player, event);
        }
        EXPECT_EQ(player.dx, c.dx) << c.name;
        EXPECT_EQ(player.dy, c.dy) << c.name;
        EXPECT_EQ(player.tick, c.tick) << c.name;
    }
}

TEST(Fall, BuildsUpEveryTenFramesToSix) {
    GameState state = emptyTunnel();
    Player player = at(100, 0);
    // Each pair is a total frame count and the fall expected then. Frames 9 and 10 pin the exact
    // step, and 60 and 70 show that fall stops at 6.
    const std::pair<int, int32_t> checkpoints[] = {{9, 0}, {10, 1}, {20, 2}, {60, 6}, {70, 6}};
    int frame = 0;
    for (const auto& [until, fall] : checkpoints) {
        // The frame count carries over between checkpoints, so this runs only the frames still
        // missing.
        while (frame < until) {
            updatePlayer(player, state);
            ++frame;
        }
        EXPECT_EQ(player.fall, fall) << "after " << until << " frames";
    }
    // A new fall speed already moves the sprite in the frame that sets it. Frames 10 to 19 move it
    // 1 row each, and so on up to 5 rows for frames 50 to 59; frames 60 to 70 are eleven at 6.
    // That gives 150 + 66 = 216, still above the bottom limit of 224.
    EXPECT_EQ(player.y, 10 * (1 + 2 + 3 + 4 + 5) + 6 * 11);
}

TEST(Fall, UpCancelsItAtOnceUnlessDownIsHeldToo) {
    GameState state = emptyTunnel();
    Player player = at(100, 50);
    player.fall = 4;
    press(player, SDLK_UP);
    // The press left tick at 9, so this frame is already a fall step. With dy at -4 the step
    // clears fall instead of raising it, and y goes from 50 to 46 with no fall added.
    updatePlayer(player, state);
    EXPECT_EQ(player.fall, 0);
    EXPECT_EQ(player.y, 46);
    // Holding up keeps it at 0.
    for (int i = 0; i < 30; ++i) {
        updatePlayer(player, state);
    }
    EXPECT_EQ(player.fall, 0);
    release(player, SDLK_UP);
    EXPECT_EQ(player.dy, 0);

    Player both = at(100, 50);
    both.fall = 4;
    press(both, SDLK_DOWN);
    press(both, SDLK_UP);
    // Both keys leave dy at 0, which does not count as moving up, so the step armed by the up
    // press raises fall from 4 to 5.
    updatePlayer(both, state);
    EXPECT_EQ(both.dy, 0);
    EXPECT_EQ(both.fall, 5);
}

TEST(Movement, MovesOffTheScreenAreUndone) {
    struct Case {
        const char* name;
        int32_t x, y, dx, dy;
        int32_t expectedX, expectedY;
    };
    // The sprite is 16 pixels square on a 320 by 240 screen, so its limits are x 304 and y 224. A
    // move past a limit is dropped whole, not shortened: from 302, a step of 4 would give 306, so
    // x stays 302 and never reaches 304.
    const Case cases[] = {
        {"right", 100, 100, 4, 0, 104, 100},
        {"against the left edge", 0, 100, -4, 0, 0, 100},
        {"against the right edge", 304, 100, 4, 0, 304, 100},
        {"nearly at the right edge", 302, 100, 4, 0, 302, 100},
        {"against the top", 100, 0, 0, -4, 100, 0},
        {"against the bottom", 100, 224, 0, 4, 100, 224},
    };
    for (const Case& c : cases) {
        GameState state = emptyTunnel();
        Player player = at(c.x, c.y);
        player.dx = c.dx;
        player.dy = c.dy;
        updatePlayer(player, state);
        EXPECT_EQ(player.x, c.expectedX) << c.name;
        EXPECT_EQ(player.y, c.expectedY) << c.name;
    }
}

TEST(Movement, AtTheBottomOnlyTheKeyPartOfAMoveIsUndone) {
    GameState state = emptyTunnel();
    Player player = at(100, 220);
    player.fall = 6;
    // A nonzero start lets the check below tell a reset tick from one that was never touched.
    player.tick = 1;
    updatePlayer(player, state);
    EXPECT_EQ(player.y, 226) << "the fall part stays";
    EXPECT_EQ(player.fall, 0);
    EXPECT_EQ(player.tick, 0);
}

// Frames spent stuck below the bottom edge before the sprite rises, and the speed it rises at.
TEST(Movement, BelowTheBottomEdgeThePullBuildsUntilTheSpriteRises) {
    struct Case {
        const char* name;
        int32_t y;
        bool upHeld;
        int stuckFrames;
        int32_t dyThen;
    };
    // While y is above 240 each stuck frame lowers dy by 1, and the move is undone until it would
    // end at 224 or higher up. From 241 that takes dy = -17, since 241 - 17 = 224. Holding up
    // starts dy at -4, which leaves 13 frames to go.
    const Case cases[] = {
        {"one row below", 241, false, 17, -17},
        {"one row below, up held", 241, true, 13, -17},
    };
    for (const Case& c : cases) {
        GameState state = emptyTunnel();
        Player player = at(100, c.y);
        if (c.upHeld) {
            press(player, SDLK_UP);
        }
        for (int frame = 1; frame <= c.stuckFrames; ++frame) {
            updatePlayer(player, state);
            ASSERT_EQ(player.y, c.y) << c.name << ", frame " << frame;
        }
        EXPECT_EQ(player.dy, c.dyThen) << c.name;
        updatePlayer(player, state);
        EXPECT_EQ(player.y, c.y + c.dyThen) << c.name;
        // The second rise shows that dy stays at -17 once the sprite is back on the screen: 241,
        // 224, 207.
        updatePlayer(player, state);
        EXPECT_EQ(player.y, c.y + 2 * c.dyThen) << c.name;
    }
}

TEST(Movement, OnTheBottomRowsUpAloneCannotLift) {
    // From 229 a step of -4 ends at 225, still past 224, so it is undone; 228 would get free. Row
    // 240 is the last without the extra pull.
    for (int32_t y = 229; y <= 240; ++y) {
        GameState state = emptyTunnel();
        Player player = at(100, y);
        press(player, SDLK_UP);
        // Twenty frames are more than the 13 that free a sprite at 241 with up held, so a pull
        // acting on these rows would show.
        for (int frame = 0; frame < 20; ++frame) {
            updatePlayer(player, state);
        }
        EXPECT_EQ(player.y, y);
        EXPECT_EQ(player.dy, -4) << "only a row above 240 lowers dy";
    }
}

TEST(Movement, WithDownHeldEachUpPressSinksTheSpriteARow) {
    GameState state = emptyTunnel();
    Player player = at(100, 230);
    press(player, SDLK_DOWN);
    updatePlayer(player, state);
    EXPECT_EQ(player.y, 230);
    // The up press cancels down and sets tick to 9, so the next frame makes fall 1 and sinks the
    // sprite a row. Being past the edge then resets fall and tick, which is why it takes another
    // press to sink it again.
    for (int32_t expected = 231; expected <= 234; ++expected) {
        press(player, SDLK_UP);
        updatePlayer(player, state);
        EXPECT_EQ(player.y, expected);
        release(player, SDLK_UP);
        updatePlayer(player, state);
        EXPECT_EQ(player.y, expected) << "a release does not move it";
    }
}

// The wall test on hand-made columns. Each row: the columns near the sprite, where the
// sprite stands, whether it crashes and where it comes to rest.
TEST(WallTest, ContactsAndPushOut) {
    struct Case {
        const char* name;
        std::vector<Column> columns;
        int32_t x, y;
        bool crash;
        int32_t restY;
    };
    const Column start{80, 0, -120}; // passage rows 80 to 159
    // The passage is centred 240 rows below the column's y and reaches gap / 2 each way, rounded
    // down. For gap 80 and y -120 the centre is 120 and the passage starts at 80; touching counts,
    // so the sprite rests at 81, or at 160 - 17 = 143 from below. Only the sprite's left edge
    // picks columns, from x to x + 16 inclusive. In the last case 116 fits both: the first column
    // pushes the sprite to 81, then the second, with its passage ending at row 79, pushes it back
    // to 63.
    const Case cases[] = {
        {"first passage row touches the top", {start}, 0, 80, true, 81},
        {"safe just below the top", {start}, 0, 81, false, 81},
        {"safe just above the bottom", {start}, 0, 143, false, 143},
        {"last passage row touches the bottom", {start}, 0, 144, true, 143},
        {"deep in the top wall", {start}, 0, 0, true, 81},
        {"deep in the bottom wall", {start}, 0, 224, true, 143},
        {"odd gap is a row narrower", {{79, 0, -120}}, 0, 81, true, 82},
        {"top test starts at the column's y", {{80, 0, 50}}, 0, 49, false, 49},
        {"top test from the column's y on", {{80, 0, 50}}, 0, 50, true, 251},
        {"bottom range ends a whole gap down", {{40, 0, -120}}, 0, 400, true, 123},
        {"past the bottom range", {{40, 0, -120}}, 0, 401, false, 401},
        {"left edge at the column's right end", {{80, 100, -120}}, 116, 0, true, 81},
        {"left edge past the column", {{80, 100, -120}}, 117, 0, false, 0},
        {"overlapping, left edge before it", {{80, 100, -120}}, 99, 0, false, 0},
        {"on the boundary: both columns", {{80, 100, -120}, {80, 116, -200}}, 116, 0, true, 63},
    };
    for (const Case& c : cases) {
        GameState state = emptyTunnel();
        state.score = 7;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            state.columns[i] = c.columns[i];
        }
        Player player = at(c.x, c.y);
        updatePlayer(player, state);
        EXPECT_EQ(state.phase, c.crash ? PHASE_GAME_OVER : PHASE_PLAY) << c.name;
        EXPECT_EQ(player.y, c.restY) << c.name;
        // Both are 0 before the frame as well, so this checks that a push leaves nothing behind in
        // them.
        EXPECT_EQ(player.hitTop, 0) << c.name;
        EXPECT_EQ(player.hitBottom, 0) << c.name;
        for (size_t i = 0; i < c.columns.size(); ++i) {
            EXPECT_EQ(state.columns[i].y, c.columns[i].y) << c.name << ": columns are only read";
        }
    }
}

// The rows the tunnel keeps in common where the ring wraps round are the ones the wall test
// leaves the sprite: each bound is safe, and one row beyond it crashes.
TEST(WallTest, SafeRowsAreExactlyWhereTheSpriteMeetsNoStrip) {
    struct Case {
        Column column;
        int32_t first, last;
    };
    // Touching costs a row at each end, so gap 80 leaves 80 - 17 = 63 positions, 81 to 143. Gap 79
    // halves to 39, which makes the passage 78 rows high and leaves 61.
    const Case cases[] = {
        {{80, 0, -120}, 81, 143},
        {{79, 0, -120}, 82, 142}, // an odd gap loses a row at the top
        {{120, 0, -60}, 121, 223},
    };
    for (const Case& c : cases) {
        SafeRows rows = safeRows(c.column);
        EXPECT_EQ(rows.first, c.first) << "gap " << c.column.gap;
        EXPECT_EQ(rows.last, c.last) << "gap " << c.column.gap;
        // The range runs one row past each bound, so a bound that is too narrow fails as surely as
        // one that is too wide.
        for (int32_t y = rows.first - 1; y <= rows.last + 1; ++y) {
            GameState state = emptyTunnel();
            state.columns[0] = c.column;
            Player player = at(0, y);
            updatePlayer(player, state);
            bool safe = rows.first <= y && y <= rows.last;
            EXPECT_EQ(state.phase, safe ? PHASE_PLAY : PHASE_GAME_OVER)
                << "gap " << c.column.gap << ", y " << y;
        }
    }
}

TEST(WallTest, ACrashShowsTheScoreInTheCaption) {
    // SDL reads the driver name when video starts, so it must be set before SDL_Init. The dummy
    // driver needs no display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    GameState state = emptyTunnel();
    state.columns[0] = Column{80, 0, -120};
    state.score = 12;
    // Row 0 lies inside the top wall, which ends above row 80, so a single frame is enough to
    // crash.
    Player player = at(0, 0);
    updatePlayer(player, state);
    EXPECT_STREQ(currentCaption(), "game over! your score: 12");
    SDL_Quit();
}

} // namespace
