// The keyboard's bookkeeping around handleKey: the arrows down in every phase, the keys held
// into a game counted into it, and SDL's key table taken when the focus returns.
#include <gtest/gtest.h>

#include <vector>

#include "input/keyboard.h"
#include "input/keys.h"
#include "player/player.h"

namespace {

// One bit for each arrow, shared by the keys-down mask and the player's countedKeys, so the two
// can be compared directly: up and left together are 1 + 8 = 9.
constexpr uint8_t UP_BIT = 1, DOWN_BIT = 2, RIGHT_BIT = 4, LEFT_BIT = 8;

TEST(HeldKeys, KeyEventsInAnyPhaseMarkTheKeysDown) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        uint8_t keysDown;
    };
    const Case cases[] = {
        {"presses",
         {keyEvent(SDL_KEYDOWN, SDLK_UP), keyEvent(SDL_KEYDOWN, SDLK_LEFT)},
         UP_BIT | LEFT_BIT},
        {"press and release",
         {keyEvent(SDL_KEYDOWN, SDLK_RIGHT), keyEvent(SDL_KEYUP, SDLK_RIGHT)},
         0},
        {"second press, release of a key not down",
         {keyEvent(SDL_KEYDOWN, SDLK_DOWN), keyEvent(SDL_KEYDOWN, SDLK_DOWN),
          keyEvent(SDL_KEYUP, SDLK_UP)},
         DOWN_BIT},
        {"other keys and events",
         {keyEvent(SDL_KEYDOWN, SDLK_a), SDL_Event{SDL_MOUSEMOTION}, SDL_Event{SDL_QUIT}},
         0},
    };
    for (const Case& c : cases) {
        // One mask runs through all of a case's events, so a second press has to leave its bit set
        // and a release of a key that is up has to leave the other bits alone.
        uint8_t keysDown = 0;
        for (const SDL_Event& event : c.events) {
            trackKey(keysDown, event);
        }
        EXPECT_EQ(keysDown, c.keysDown) << c.name;
    }
}

TEST(HeldKeys, KeysDownButNotCountedAreCountedAsFreshPresses) {
    struct Case {
        const char* name;
        uint8_t keysDown;
        // Sent through handleKey first, so these presses are already in the player's speed when
        // countKeysDown runs.
        std::vector<SDL_Event> countedBefore;
        int32_t dx;
        int32_t dy;
        int32_t tick;
    };
    // Each arrow adds 4 rows or columns its own way, so opposite keys cancel: all four give 0 and
    // 0, yet up still leaves the tick at 9.
    const Case cases[] = {
        {"none", 0, {}, 0, 0, 0},
        {"up arms the fall step as a press does", UP_BIT, {}, 0, -4, 9},
        {"right and down", RIGHT_BIT | DOWN_BIT, {}, 4, 4, 0},
        {"all four", UP_BIT | DOWN_BIT | RIGHT_BIT | LEFT_BIT, {}, 0, 0, 9},
        {"already counted", LEFT_BIT, {keyEvent(SDL_KEYDOWN, SDLK_LEFT)}, -4, 0, 0},
    };
    for (const Case& c : cases) {
        Player player{};
        for (const SDL_Event& event : c.countedBefore) {
            handleKey(player, event);
        }
        // A key already in countedKeys must add nothing: with left counted before, dx stays at -4
        // and does not become -8.
        countKeysDown(player, c.keysDown);
        EXPECT_EQ(player.dx, c.dx) << c.name;
        EXPECT_EQ(player.dy, c.dy) << c.name;
        EXPECT_EQ(player.tick, c.tick) << c.name;
        EXPECT_EQ(player.countedKeys, c.keysDown) << c.name;
        // Its release then pairs with it.
        countKeysDown(player, c.keysDown);
        EXPECT_EQ(player.dx, c.dx) << c.name << ", counted once only";
    }
}

TEST(HeldKeys, TheFocusGivesBackTheKeyboardsRealState) {
    Uint8 keyState[SDLK_LAST] = {};
    keyState[SDLK_UP] = 1;   // held through the round trip
    keyState[SDLK_DOWN] = 1; // pressed while away
    Player player{};
    handleKey(player, keyEvent(SDL_KEYDOWN, SDLK_UP));
    handleKey(player, keyEvent(SDL_KEYDOWN, SDLK_LEFT)); // let go while away
    // Kept in step by hand with the two presses above, since handleKey is given only the player.
    uint8_t keysDown = UP_BIT | LEFT_BIT;

    // takeKeyboardState changes both of its first arguments, so the call outside play works on
    // copies and the call in play starts from the same state.
    Player outsidePlay = player;
    uint8_t keysDownOutsidePlay = keysDown;
    takeKeyboardState(outsidePlay, keysDownOutsidePlay, keyState, false);
    EXPECT_EQ(keysDownOutsidePlay, UP_BIT | DOWN_BIT);
    // The mask of keys down goes from 9 to 3, while countedKeys stays at 9.
    EXPECT_EQ(outsidePlay.countedKeys, player.countedKeys) << "only play counts presses";

    takeKeyboardState(player, keysDown, keyState, true);
    EXPECT_EQ(keysDown, UP_BIT | DOWN_BIT);
    EXPECT_EQ(player.countedKeys, UP_BIT | DOWN_BIT);
    // From -4, letting go of left adds 4.
    EXPECT_EQ(player.dx, 0) << "left released";
    // Up's -4 stays counted once and down adds 4; counting up afresh would leave -4.
    EXPECT_EQ(player.dy, 0) << "up still held, down pressed";
}

} // namespace
