// The keyboard as the frames take it: the one entry every frame calls to drain its events, with
// the bookkeeping around handleKey (the arrows down across phases, the window's focus and SDL's
// key table, the keys held into a game counted into it).
#pragma once

#include "game/state.h"

// What one drain found among the events.
struct Drained {
    // A window close was among them.
    bool quitRequested;
    // The arrow keys that went down, one bit each as arrowBit gives them: pressed, or found down
    // in SDL's key table when the focus returned, while they were up. A key held all along, and
    // a second press of a key already down, are not among them, nor a press that follows the same
    // key's release in one drain (a held key's repeat, as the classic library may give it).
    uint8_t arrowsPressed;
    // The window system asked for the picture again: a part of the window was uncovered.
    bool exposed;
};

// Called by every frame, once, to drain the events, each into `state.event` in turn: SDL's, or a
// detached game's own (GameState.detached). In every
// phase it notes the arrows down in `state.keysDown`, and takes SDL's key table when the window
// regains the keyboard focus. With `steering` (in play) the player follows: the arrows held into
// the game are counted first, then every event goes to handleKey.
Drained drainEvents(GameState& state, Player& player, bool steering);

// Called by the pause between two frames: looks at the events waiting in `buffer` from `seen`
// on, without taking them, and moves `seen` past them. `keysDown` follows them as the next
// drain's would. A close is seen wherever the buffer keeps it.
Drained lookAhead(const EventBuffer& buffer, int32_t& seen, uint8_t& keysDown);
// Whether SDL's key table `keyState` holds an arrow key down.
bool arrowHeld(const Uint8* keyState);

// The steps of drainEvents, each on its own for the tests.
// Notes an arrow key going down or up in `keysDown`, whatever the phase.
void trackKey(uint8_t& keysDown, const SDL_Event& event);
// Counts the press of every arrow key that is down but whose press this game has not counted.
void countKeysDown(Player& player, uint8_t keysDown);
// Takes the arrow keys' real state, SDL's key table, after the window regains the focus.
// `counting` says whether the player's counted presses follow it too (in play).
void takeKeyboardState(Player& player, uint8_t& keysDown, const Uint8* keyState, bool counting);
