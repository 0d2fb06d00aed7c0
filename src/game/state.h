// The game's records and constants: plain data shared by every subsystem, no behaviour.
#pragma once

#include <SDL.h>
#include <cstdint>

#include "platform/platform.h"
#include "tunnel/random.h"

constexpr int32_t SCREEN_W = 320;
constexpr int32_t SCREEN_H = 240;
constexpr int32_t SCREEN_BPP = 32;
constexpr int32_t SPRITE_SIZE = 16;
constexpr int32_t COLUMN_COUNT = 21; // 21 * 16 = 336: the screen plus one column
constexpr int32_t FRAME_MS = 16;
// The frame period and the longest stretch a wait leaves SDL's queue alone, in nanoseconds
// of the monotonic clock (see paceFrame).
constexpr int64_t FRAME_NS = int64_t{FRAME_MS} * 1000000;
constexpr int64_t BUFFER_WAKE_NS = 4000000;
// The longest a pause waits before it looks at the window again: where the wait wakes for the
// display's input, a safety net only; where it cannot, how late the player's return may be seen.
constexpr int64_t PAUSE_WAKE_NS = 1000000000;
constexpr int64_t PAUSE_POLL_NS = 50000000;
constexpr int32_t TITLE_FRAMES = 160;
constexpr int32_t GAME_OVER_FRAMES = 320;
// The game over's frame from which an arrow key's press skips the rest of the closing, about
// half a second in, so that a press made in the crash itself does not.
constexpr int32_t SKIP_CLOSING_FROM = 32;
constexpr int32_t FRAMES_PER_POINT = 100;

enum Phase : int32_t {
    PHASE_PLAY = 0,
    PHASE_QUIT = 1,
    PHASE_GAME_OVER = 2,
    PHASE_TITLE = 3,
};

struct Player {
    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
    int32_t tick;
    uint8_t hitTop;
    uint8_t hitBottom;
    int32_t fall;
    // The arrow keys whose press has been counted since this game started, one bit each as
    // arrowBit gives them (see handleKey). Cleared with the rest of the player at every game
    // start.
    uint8_t countedKeys;
};

struct Column {
    int32_t gap;
    int32_t x;
    int32_t y;
};

// Another game's craft flown beside this one's, as the page's ghost is: where to draw it in this
// game's play frames, translucent, or the small mark of its crash once it has crashed. Set by
// whoever steps that other game; all 0 (nothing shown) for a game with no ghost.
struct GhostView {
    uint8_t shown;
    uint8_t crashed;
    int32_t x;
    int32_t y;
};

struct GameState {
    Phase phase;
    int32_t phaseTimer;
    int32_t score;
    int32_t scoreTick;
    Column columns[COLUMN_COUNT];
    TunnelRandom random;
    int32_t savedSeed;
    SDL_Event event;
    // The arrow keys down as the key events drained so far, in every phase, tell it, one bit
    // each as in Player.countedKeys. Unlike the player, a new game keeps it: a key held into a
    // game is still down.
    uint8_t keysDown;
    // Set by a game-over frame whose drain saw an arrow key go down, from the game over's
    // SKIP_CLOSING_FROM-th frame on: the player wants the next game now, so runGame runs the rest
    // of the closing unpaced. The frames are the same either way. Cleared at every game start.
    uint8_t closingSkipped;
    // The arrows the last drain saw go up: a press of one of them in the next drain is a held
    // key's repeat split across two drains, not a press (see drainEvents).
    uint8_t arrowsReleased;
    // Whether the window has had the keyboard focus at some time in the run: until it has, it
    // is never taken for left (see awaitNextFrame).
    uint8_t hadFocus;
    // Events taken off SDL's queue during the last frame's wait; see paceFrame. A detached
    // game's events, put here for its next frame's drain.
    EventBuffer buffered;
    // A game stepped beside the one in the window, as the page's ghost is (see startDetached):
    // it has no window, so it sets no caption and draws nothing, and its drains take only the
    // events put into `buffered`, never SDL's queue, which is the window's game's. 0 for the
    // game start-up makes.
    uint8_t detached;
    GhostView ghost;
    // When the frame now running was due to start, on the monotonic clock in nanoseconds:
    // frames follow a schedule of one every FRAME_NS from here.
    int64_t frameDue;
    SDL_Surface* screen;
    // Whether the frames draw. Start-up turns it on, and the game's frames always draw; the
    // tools that show no picture (the trace tool, the pilot, the solver) turn it off, and the
    // very same frames then run the game's logic alone, at what the logic costs.
    bool drawing;
    SDL_Surface* playerImage;
    SDL_Surface* wallImage;
    SDL_Surface* titleImage;
    // The craft as a ghost draws it: the player's image, translucent.
    SDL_Surface* ghostImage;
};

// Regions of the sprite sheet.
constexpr SDL_Rect PLAYER_SRC = {0, 0, 16, 16};
constexpr SDL_Rect WALL_SRC = {16, 0, 16, 240};
constexpr SDL_Rect TITLE_SRC = {0, 16, 16, 240};
// The height of a wall strip, which also puts a passage's centre row 240 below its `y`.
constexpr int32_t WALL_HEIGHT = WALL_SRC.h;

constexpr const char* SPRITE_SHEET = "sprites.bmp";
