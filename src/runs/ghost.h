// The ghost to race: the best game of a tunnel flown again beside the player's game, frame for
// frame, by the game's own frames in records of its own, of which the player's frames draw only
// the craft (or the mark of its crash).
#pragma once

#include <cstdint>

#include "game/state.h"
#include "runs/script.h"

struct Ghost {
    Script script;     // the best game's events, at the frames of its link's run
    int64_t start = 1; // the frame of that run from which its game is shown (replayStart's)
    bool loaded = false;
    // The ghost's own run: a first game starts with gaps of 80, one after a game over with 79,
    // so it cannot borrow the player's records.
    GameState state{};
    Player player{};
    size_t next = 0;
    int64_t frame = 0;   // the frames of its run so far
    bool flying = false; // its game is on, beside the player's
};

// Takes the link to the best game (a fragment of `length` characters) as the ghost of a run on
// `seed`; false, with no ghost, when it is no link to a run on that seed.
bool loadGhost(Ghost& ghost, const char* fragment, size_t length, uint32_t seed);
// Called in the frame that starts one of the player's games: the ghost's run starts anew and
// runs at once to the start of its own game, so that the two games' play frames pair up.
void startGhostGame(Ghost& ghost, GameState& window);
// Called before each of the player's play frames: the ghost's next frame, and where the
// player's frame is to draw it (window.ghost), `shown` or not: its craft, or once it has
// crashed, the mark of its crash, which scrolls with the tunnel. Nothing is allocated.
void stepGhost(Ghost& ghost, GameState& window, bool shown);
