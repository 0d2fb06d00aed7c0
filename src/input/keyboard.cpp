// The keyboard as the frames take it: each frame's drain, the arrows down across phases, the
// key table trusted when the focus returns, and the keys held into a game counted into it.
#include "input/keyboard.h"

#include "input/keys.h"
#include "platform/platform.h"
#include "player/player.h"

namespace {

bool isKeyEvent(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
}

bool gainsFocus(const SDL_Event& event) {
    return event.type == SDL_ACTIVEEVENT && event.active.gain != 0 &&
           (event.active.state & SDL_APPINPUTFOCUS) != 0;
}

// The next event of the frame's drain into `state.event`: a detached game's from its own
// buffer alone, the window's game's from the platform.
bool takeEvent(GameState& state) {
    if (state.detached == 0) {
        return nextEvent(state.buffered, state.event);
    }
    EventBuffer& buffer = state.buffered;
    if (buffer.next < buffer.count) {
        state.event = buffer.events[buffer.next++];
        return true;
    }
    buffer.count = 0;
    buffer.next = 0;
    return false;
}

// Deliberate: the classic library can let a held key's repeat through as a release and a press
// at once, when the press has not yet come in over the X connection as it looks for one. A press
// that follows the same arrow's release in one drain, or in the drain before (the pair can fall
// either side of a frame), is such a repeat, not a press: no hand lets go of a key and presses
// it again within a frame. The frames take both events all the same.
void notePressed(Drained& drained, uint8_t& released, uint8_t releasedBefore, uint8_t wasDown,
                 uint8_t down) {
    drained.arrowsPressed |= static_cast<uint8_t>(down & ~wasDown & ~(released | releasedBefore));
    released |= static_cast<uint8_t>(wasDown & ~down);
}

} // namespace

void trackKey(uint8_t& keysDown, const SDL_Event& event) {
    if (!isKeyEvent(event)) {
        return;
    }
    int32_t arrow = arrowIndex(event.key.keysym.sym);
    if (arrow >= 0) {
        keysDown = withArrowBit(keysDown, arrow, event.type == SDL_KEYDOWN);
    }
}

// Deliberate: a key held into a game steers from its first play frame. SDL gives one press
// for a held key, and it came while the title or the game over dropped keys (or in the game
// before), so it is handed to handleKey now, as if it had just been pressed: an up sets tick
// to 9 too. A press this game has counted already changes nothing there.
void countKeysDown(Player& player, uint8_t keysDown) {
    for (int32_t arrow = 0; arrow < ARROW_COUNT; ++arrow) {
        if ((keysDown & arrowBit(arrow)) != 0) {
            handleKey(player, keyEvent(SDL_KEYDOWN, ARROWS[arrow].key));
        }
    }
}

// Deliberate: the window may lose the focus while a key is held and get it back with the key
// still held or let go, and not every SDL 1.2 library sends the press or release that tells
// it. SDL's key table knows, so it is trusted when the focus returns: each arrow goes to
// handleKey as pressed or released as the table has it, which changes only those it missed.
void takeKeyboardState(Player& player, uint8_t& keysDown, const Uint8* keyState, bool counting) {
    for (int32_t arrow = 0; arrow < ARROW_COUNT; ++arrow) {
        bool down = keyState[ARROWS[arrow].key] != 0;
        keysDown = withArrowBit(keysDown, arrow, down);
        if (counting) {
            handleKey(player, keyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, ARROWS[arrow].key));
        }
    }
}

Drained drainEvents(GameState& state, Player& player, bool steering) {
    if (steering) {
        countKeysDown(player, state.keysDown);
    }
    // Deliberate: every event drained is tested for a quit, not only the last one, so a
    // window close followed by a key or a mouse move in the same frame is never lost.
    Drained drained{};
    uint8_t released = 0;
    while (takeEvent(state)) {
        uint8_t wasDown = state.keysDown;
        trackKey(state.keysDown, state.event);
        if (gainsFocus(state.event)) {
            takeKeyboardState(player, state.keysDown, keyboardState(), steering);
        }
        notePressed(drained, released, state.arrowsReleased, wasDown, state.keysDown);
        if (steering) {
            handleKey(player, state.event);
        }
        if (state.event.type == SDL_QUIT) {
            drained.quitRequested = true;
        }
        if (state.event.type == SDL_VIDEOEXPOSE) {
            drained.exposed = true;
        }
    }
    state.arrowsReleased = released;
    return drained;
}

Drained lookAhead(const EventBuffer& buffer, int32_t& seen, uint8_t& keysDown) {
    Drained ahead{};
    uint8_t released = 0;
    for (; seen < buffer.count; ++seen) {
        const SDL_Event& event = buffer.events[seen];
        uint8_t wasDown = keysDown;
        trackKey(keysDown, event);
        notePressed(ahead, released, 0, wasDown, keysDown);
        if (event.type == SDL_QUIT) {
            ahead.quitRequested = true;
        }
        if (event.type == SDL_VIDEOEXPOSE) {
            ahead.exposed = true;
        }
    }
    // A full buffer keeps a close in its last place, over what was there.
    if (buffer.count > 0 && buffer.events[buffer.count - 1].type == SDL_QUIT) {
        ahead.quitRequested = true;
    }
    return ahead;
}

bool arrowHeld(const Uint8* keyState) {
    for (const Arrow& arrow : ARROWS) {
        if (keyState[arrow.key] != 0) {
            return true;
        }
    }
    return false;
}
