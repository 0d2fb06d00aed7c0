// Game flow: start-up, the phase loop, scoring, restarts and shutdown. Pixels and the window
// are left to render, the operating system to the platform, and the tunnel and the player
// rules to their own files.
#include "game/game.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "input/keyboard.h"
#include "platform/platform.h"
#include "player/player.h"
#include "render/render.h"
#include "tunnel/tunnel.h"

namespace {

// Set once a run has ended normally; see quitAfterNormalEnd.
bool normalEnd = false;
// Tests and tools start up many times in one process: one registration is enough.
bool quitRegistered = false;

// Deliberate: SDL is shut down at exit only after a normal end. Any other exit (the display
// gone, a fatal X error) may come with a dead connection, on which SDL 2's video shutdown would
// wait forever.
void quitAfterNormalEnd() {
    if (normalEnd) {
        SDL_Quit();
    }
}

// The records as a run starts them, on `seed`.
void clearRun(GameState& state, Player& player, int32_t seed) {
    state = GameState{};
    state.savedSeed = seed;
    seedRandom(state.random, state.savedSeed);
    player = Player{};
}

} // namespace

int startUp(GameState& state, Player& player, int32_t seed) {
    clearRun(state, player, seed);

    chooseVideoDriver();
    if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
        std::printf("Unable to initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    stopUnusedSubsystems();
    watchForClose();
    state.screen = openScreen();
    state.drawing = true;
    if (state.screen == nullptr) {
        std::printf("Unable to set video mode: %s\n", SDL_GetError());
        return 1;
    }
    setFixedCaption(CAPTION_START);
    if (!quitRegistered) {
        std::atexit(quitAfterNormalEnd);
        quitRegistered = true;
    }
    // Deliberate: the game has no use for the mouse, and SDL 1.2's queue holds only 127 or 128
    // events, so a fast mouse in a stall could push a key release out of it. Motion is
    // dropped where SDL takes it from the window system.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);

    loadImages(state);
    resetTunnel(state);
    presentFrame(state);

    state.phase = PHASE_TITLE;
    state.phaseTimer = 0;
    state.score = 0;
    state.scoreTick = 0;
    // The first frame is due at once; the schedule counts on from it.
    state.frameDue = monotonicNow();
    return 0;
}

void startDetached(GameState& state, Player& player, int32_t seed) {
    clearRun(state, player, seed);
    state.detached = 1;
    state.drawing = false;
    resetTunnel(state);
    state.phase = PHASE_TITLE;
}

void startGame(GameState& state, Player& player) {
    state.score = 0;
    state.scoreTick = 0;
    state.phase = PHASE_PLAY;
    resetTunnel(state);
    player = Player{};
    state.phaseTimer = 0;
    state.closingSkipped = 0;
    setCaption(state, CAPTION_SCORE, 0);
    seedRandom(state.random, state.savedSeed);
}

void runTitleFrame(GameState& state, Player& player) {
    state.phaseTimer += 1;
    if (state.phaseTimer == TITLE_FRAMES) {
        startGame(state, player);
    }
    clearScreen(state);
    drawTitle(state);
    presentFrame(state);
    // The title drops keys, though the keys held down are noted for the game.
    if (drainEvents(state, player, false).quitRequested) {
        state.phase = PHASE_QUIT;
    }
}

void runPlayFrame(GameState& state, Player& player) {
    bool quitRequested = drainEvents(state, player, true).quitRequested;

    updatePlayer(player, state);
    bool crashed = state.phase == PHASE_GAME_OVER;
    // Deliberate: a window close wins over a crash in the same frame; the run ends.
    if (quitRequested) {
        state.phase = PHASE_QUIT;
    }

    clearScreen(state);
    // A ghost's craft goes under the player's, which is drawn over it where they meet.
    drawGhost(state);
    drawPlayer(state, player);
    drawColumns(state);

    // Deliberate: a crash frame scores nothing, so the game-over caption keeps the score
    // the player crashed with instead of being overwritten by the next point.
    if (!crashed) {
        state.scoreTick += 1;
        if (state.scoreTick == FRAMES_PER_POINT) {
            state.score += 1;
            state.scoreTick = 0;
            setCaption(state, CAPTION_SCORE, state.score);
        }
    }

    advanceTunnel(state);
    presentFrame(state);
}

void runGameOverFrame(GameState& state, Player& player) {
    state.phaseTimer += 1;
    if (state.phaseTimer == GAME_OVER_FRAMES) {
        startGame(state, player);
    }
    // The game over drops keys too, though the keys held down are noted for the next game.
    Drained drained = drainEvents(state, player, false);
    if (drained.quitRequested) {
        state.phase = PHASE_QUIT;
    }
    // An arrow pressed from the game over's SKIP_CLOSING_FROM-th frame on asks for the next
    // game at once; one held through the crash, or pressed in it, does not. The restart frame
    // has started the next game already.
    if (state.phase == PHASE_GAME_OVER && state.phaseTimer >= SKIP_CLOSING_FROM &&
        drained.arrowsPressed != 0) {
        state.closingSkipped = 1;
    }
    narrowTunnel(state);
    drawColumns(state);
    presentFrame(state);
}

void runFrame(GameState& state, Player& player) {
    switch (state.phase) {
    case PHASE_TITLE:
        runTitleFrame(state, player);
        break;
    case PHASE_PLAY:
        runPlayFrame(state, player);
        break;
    case PHASE_GAME_OVER:
        runGameOverFrame(state, player);
        break;
    case PHASE_QUIT:
        break;
    }
}

int shutDown(GameState& state) {
    freeImages(state);
    normalEnd = true;
    return 0;
}

int64_t withinAFrame(int64_t due, int64_t now) {
    // Deliberate: the clock reads earlier than a frame before the deadline, so it went back.
    // Waiting for the schedule could take any time at all; a frame from now is never a long wait.
    return due - now > FRAME_NS ? now + FRAME_NS : due;
}

int64_t nextFrameDue(int64_t due, int64_t now) {
    int64_t next = due + FRAME_NS;
    // More than a frame behind (the process was stopped, the machine stalled): the schedule
    // starts again from now, rather than racing through the frames it missed.
    if (next - now < -FRAME_NS) {
        return now;
    }
    // On time, or late by up to a frame: the schedule holds, so a late frame is made up by
    // starting the next one at once, and the frames after it stay on time.
    return withinAFrame(next, now);
}

int64_t nextWake(int64_t now, int64_t due) {
    return due - now > BUFFER_WAKE_NS ? now + BUFFER_WAKE_NS : due;
}

// Deliberate: frames are paced on the monotonic clock, to the nanosecond, against absolute
// deadlines of one every 16 ms from the first frame, not by SDL_GetTicks and SDL_Delay of
// what is left of each frame. SDL's clock counts whole milliseconds and every sleep runs a
// little over, so each frame ended a little late and the whole run drifted slower than 62.5
// frames a second, while sleeping a millisecond at a time to make up for it woke the game
// about a thousand times a second.
//
// Deliberate: the wait empties SDL's queue into the buffer whenever the display sends input,
// or, where the platform cannot tell, every BUFFER_WAKE_NS. SDL 1.2 keeps only 127 or 128
// events and drops whatever comes when it is full, so a storm of key presses or mouse moves
// between two frames could otherwise push a key's release out of it. Woken only by input, an
// idle game wakes once a frame, as an ideal program would.
//
// Deliberate: the deadline is held to a frame from the clock at every reading of it, inside the
// wait as before it, so that a clock that goes back while the game waits (a monotonic clock can
// be made to) costs at most a frame; and a close or a stop noted ends the wait at once, for the
// frame to take it.
void paceFrame(GameState& state, const FrameClock& clock) {
    int64_t now = clock.now();
    state.frameDue = nextFrameDue(state.frameDue, now);
    bool wokenByInput = clock.wakesForInput();
    while (now < state.frameDue && !clock.endNoted()) {
        int64_t wake = wokenByInput ? state.frameDue : nextWake(now, state.frameDue);
        bool early = clock.waitFor(wake - now);
        if (!early && wake == state.frameDue) {
            return; // the frame drains the queue itself
        }
        bufferEvents(state.buffered);
        // A close noted comes last in the buffer (and is no longer noted): the frame takes it now.
        const EventBuffer& buffered = state.buffered;
        if (buffered.count > 0 && buffered.events[buffered.count - 1].type == SDL_QUIT) {
            return;
        }
        now = clock.now();
        state.frameDue = withinAFrame(state.frameDue, now);
    }
}

namespace {

// Whether the window is left, as SDL's state of it `appState` says: it has had the keyboard
// focus and lost it, or it is iconified. Notes a focus it has now.
bool windowLeft(GameState& state, Uint8 appState) {
    constexpr Uint8 THERE = SDL_APPINPUTFOCUS | SDL_APPACTIVE;
    if ((appState & SDL_APPINPUTFOCUS) != 0) {
        state.hadFocus = 1;
    }
    return state.hadFocus != 0 && (appState & THERE) != THERE;
}

// Deliberate: the frames stop while the window is left (another window clicked, a notification
// taken, the window iconified), rather than fly on blind into the next wall. A window that has
// never had the focus is never taken for left: without a window manager nothing gives it one.
// Nothing is taken from the events meanwhile: they wait in the buffer for the next frame's
// drain, which takes them as it would have, so that the frames are the same frames; the press
// that ends the pause counts there as any press. The wait sleeps until the display sends
// something (or a signal comes), and looks again at most every PAUSE_WAKE_NS.
void holdWhileLeft(GameState& state, const FrameClock& clock, const WindowWatch& window) {
    // What has come so far, so that SDL's state of the window is up to date.
    bufferEvents(state.buffered);
    if (!windowLeft(state, window.appState())) {
        return;
    }
    char caption[CAPTION_SIZE];
    std::snprintf(caption, sizeof caption, "%s", currentCaption());
    setFixedCaption(CAPTION_PAUSED);
    int32_t seen = state.buffered.next;
    uint8_t keysDown = state.keysDown;
    for (;;) {
        Drained ahead = lookAhead(state.buffered, seen, keysDown);
        if (ahead.quitRequested) {
            state.phase = PHASE_QUIT;
            return;
        }
        // A stop noted (a tool's signal) ends the pause at once, for the caller to hear it. A
        // close is in the buffer by now, seen above; one noted since ends the next frame.
        if (clock.endNoted()) {
            return;
        }
        // Uncovered, the window shows the frame again: the compatibility layer does not redraw
        // it by itself.
        if (ahead.exposed) {
            presentFrame(state);
        }
        // A key already held as the window comes back counts as the press.
        if (!windowLeft(state, window.appState()) &&
            (ahead.arrowsPressed != 0 || arrowHeld(keyboardState()))) {
            break;
        }
        clock.waitFor(clock.wakesForInput() ? PAUSE_WAKE_NS : PAUSE_POLL_NS);
        bufferEvents(state.buffered);
    }
    setFixedCaption(caption);
    // The frame that was due runs now, and the schedule goes on from it: none made up.
    state.frameDue = clock.now();
}

} // namespace

// Deliberate: a closing the player skipped runs unpaced, the same frames with their flips, so
// that the next game starts at once rather than 5 seconds on. Its schedule starts from the end
// of the closing: the frames skipped past are not made up.
void awaitNextFrame(GameState& state, const FrameClock& clock, const WindowWatch& window) {
    if (state.closingSkipped != 0) {
        state.frameDue = clock.now();
        return;
    }
    paceFrame(state, clock);
    holdWhileLeft(state, clock, window);
}

int startRun(GameState& state, Player& player) {
    return startUp(state, player, static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))));
}

int runGame(int argc, char** argv) {
    (void)argc;
    (void)argv;
    GameState state;
    Player player;
    int status = startRun(state, player);
    if (status != 0) {
        return status;
    }
    // Deliberate: game-over frames are paced like the others, unless the player skipped the
    // closing. Unpaced, SDL 1.2's flip does not wait for the display, and the closing tunnel
    // would flash by unseen.
    while (state.phase != PHASE_QUIT) {
        runFrame(state, player);
        if (state.phase != PHASE_QUIT) {
            awaitNextFrame(state);
        }
    }
    return shutDown(state);
}
