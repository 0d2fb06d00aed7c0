// The ghost: the best game's link flown by the game's own frames, detached from the window.
#include "runs/ghost.h"

#include "game/game.h"
#include "runs/link.h"
#include "tunnel/tunnel.h"

bool loadGhost(Ghost& ghost, const char* fragment, size_t length, uint32_t seed) {
    ghost.loaded = false;
    ghost.flying = false;
    RunLink link;
    std::string why;
    if (!readLink(fragment, length, link, why) || link.kind != LINK_RUN || link.seed != seed) {
        return false;
    }
    ghost.script = std::move(link.script);
    ghost.start = replayStart(ghost.script);
    ghost.loaded = true;
    return true;
}

namespace {

void runGhostFrame(Ghost& ghost) {
    ghost.frame += 1;
    ghost.next = bufferFrameEvents(ghost.script, ghost.next, ghost.frame, ghost.state.buffered);
    runFrame(ghost.state, ghost.player);
}

} // namespace

void startGhostGame(Ghost& ghost, GameState& window) {
    window.ghost = GhostView{};
    ghost.flying = false;
    if (!ghost.loaded) {
        return;
    }
    startDetached(ghost.state, ghost.player, window.savedSeed);
    ghost.next = 0;
    ghost.frame = 0;
    // Its run up to the frame that starts the game its link holds: the title, or the title and
    // the game left alone before it.
    while (!(ghost.state.phase == PHASE_PLAY && ghost.frame >= ghost.start) &&
           ghost.state.phase != PHASE_QUIT) {
        runGhostFrame(ghost);
    }
    ghost.flying = ghost.state.phase == PHASE_PLAY;
}

void stepGhost(Ghost& ghost, GameState& window, bool shown) {
    if (ghost.flying) {
        runGhostFrame(ghost);
        window.ghost.x = ghost.player.x;
        window.ghost.y = ghost.player.y;
        // Its game over: the mark stays where it crashed for the rest of the player's game.
        if (ghost.state.phase != PHASE_PLAY) {
            window.ghost.crashed = 1;
            ghost.flying = false;
        }
    } else if (window.ghost.crashed != 0 && window.ghost.x > -SPRITE_SIZE) {
        // The mark stays on the spot of the tunnel where the ghost crashed, scrolled with it
        // until it has left the screen.
        window.ghost.x -= SCROLL_STEP;
    }
    window.ghost.shown = shown && ghost.loaded && (ghost.flying || window.ghost.crashed) ? 1 : 0;
}
