// Game flow: start-up, the phase loop, scoring, restarts and shutdown. Pixels and the window
// are left to render; the tunnel and the player rules to their own files.
#include "game/game.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "player/player.h"
#include "render/render.h"
#include "tunnel/tunnel.h"

namespace {

bool isQuit(const SDL_Event& event) {
    return event.type == SDL_QUIT;
}

// Drains the queue, keeping only quit requests: the title and game-over phases drop keys.
void drainToQuit(GameState& state) {
    while (nextEvent(state)) {
        if (isQuit(state.event)) {
            state.phase = PHASE_QUIT;
        }
    }
}

// A window close that SDL reported to the event filter and no drain has taken yet. The classic
// library reports SIGINT and SIGTERM as a close from inside its signal handler, hence the type.
volatile std::sig_atomic_t quitNoted = 0;

// Deliberate: a window close is taken out of SDL's stream the moment SDL produces it, before
// SDL's queue. Both SDL 1.2 libraries keep about 128 events and drop whatever comes while the
// queue is full, and the compatibility layer turns everything one X read brought in into events
// at once: after a burst of input, a close at the end of it would be dropped and the run would
// never end. The drains hand the close out once SDL's queue is empty.
int noteQuit(const SDL_Event* event) {
    if (isQuit(*event)) {
        quitNoted = 1;
        return 0;
    }
    return 1;
}

// Takes the close the filter noted, if any, into `event`.
bool takeNotedQuit(SDL_Event& event) {
    if (quitNoted == 0) {
        return false;
    }
    quitNoted = 0;
    event = SDL_Event{};
    event.type = SDL_QUIT;
    return true;
}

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

// The signed number of milliseconds from `since` to `now`, right across the tick wrap.
int32_t ticksBetween(uint32_t since, uint32_t now) {
    return static_cast<int32_t>(now - since);
}

} // namespace

bool nextEvent(GameState& state) {
    if (state.heldNext < state.heldCount) {
        state.event = state.heldEvents[state.heldNext++];
        return true;
    }
    state.heldCount = 0;
    state.heldNext = 0;
    return SDL_PollEvent(&state.event) != 0 || takeNotedQuit(state.event);
}

void holdEvents(GameState& state) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (state.heldCount < HELD_EVENT_CAPACITY) {
            state.heldEvents[state.heldCount++] = event;
        } else if (isQuit(event)) {
            // Full: drop what SDL would have dropped, but never a window close.
            state.heldEvents[HELD_EVENT_CAPACITY - 1] = event;
        }
    }
}

int startUp(GameState& state, Player& player, int32_t seed) {
    state = GameState{};
    state.savedSeed = seed;
    seedRandom(state.random, state.savedSeed);
    player = Player{};

    chooseVideoDriver();
    if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
        std::printf("Unable to initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    quitNoted = 0;
    SDL_SetEventFilter(noteQuit);
    state.screen = openScreen();
    if (state.screen == nullptr) {
        std::printf("Unable to set video mode: %s\n", SDL_GetError());
        return 1;
    }
    setFixedCaption(CAPTION_START);
    if (!quitRegistered) {
        std::atexit(quitAfterNormalEnd);
        quitRegistered = true;
    }

    loadImages(state);
    resetTunnel(state);
    presentFrame(state);

    state.phase = PHASE_TITLE;
    state.phaseTimer = 0;
    state.score = 0;
    state.scoreTick = 0;
    return 0;
}

void startGame(GameState& state, Player& player) {
    state.score = 0;
    state.scoreTick = 0;
    state.phase = PHASE_PLAY;
    resetTunnel(state);
    player = Player{};
    state.phaseTimer = 0;
    setCaption(CAPTION_SCORE, 0);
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
    drainToQuit(state);
}

void runPlayFrame(GameState& state, Player& player) {
    // Deliberate: every event drained is tested for a quit, not only the last one, so a
    // window close followed by a key or a mouse move in the same frame is never lost.
    bool quitRequested = false;
    while (nextEvent(state)) {
        handleKey(player, state.event);
        if (isQuit(state.event)) {
            quitRequested = true;
        }
    }

    updatePlayer(player, state);
    bool crashed = state.phase == PHASE_GAME_OVER;
    // Deliberate: a window close wins over a crash in the same frame; the run ends.
    if (quitRequested) {
        state.phase = PHASE_QUIT;
    }

    clearScreen(state);
    drawPlayer(state, player);
    drawColumns(state);

    // Deliberate: a crash frame scores nothing, so the game-over caption keeps the score
    // the player crashed with instead of being overwritten by the next point.
    if (!crashed) {
        state.scoreTick += 1;
        if (state.scoreTick == FRAMES_PER_POINT) {
            state.score += 1;
            state.scoreTick = 0;
            setCaption(CAPTION_SCORE, state.score);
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
    drainToQuit(state);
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

int32_t frameWait(int32_t firstElapsed, int32_t secondElapsed) {
    if (firstElapsed >= FRAME_MS) {
        return 0;
    }
    // Deliberate: the clock may pass the frame's end between the two readings. Then there
    // is nothing left to wait out, and a negative amount must never reach SDL_Delay, whose
    // unsigned argument would turn it into weeks.
    int32_t wait = FRAME_MS - secondElapsed;
    if (wait < 0) {
        return 0;
    }
    // A clock that went back must not stretch a frame either.
    return wait < FRAME_MS ? wait : FRAME_MS;
}

// Deliberate: the wait is cut into sleeps of a millisecond, and SDL's queue is emptied into
// the held events between them. SDL 1.2 keeps only about 127 events and drops whatever comes when
// it is full, a window close included, so a storm of key presses or mouse moves between two frames
// could otherwise lose the player's quit.
void paceFrame(GameState& state, uint32_t frameStart) {
    for (;;) {
        holdEvents(state);
        int32_t firstElapsed = ticksBetween(frameStart, SDL_GetTicks());
        if (firstElapsed >= FRAME_MS) {
            return;
        }
        // The amount comes from a second reading of the clock.
        int32_t wait = frameWait(firstElapsed, ticksBetween(frameStart, SDL_GetTicks()));
        if (wait <= 0) {
            return;
        }
        // The clock counts whole milliseconds and a sleep of one may run well over, so the
        // last millisecond is waited out in yields, to start the next frame on time.
        SDL_Delay(wait > 1 ? 1u : 0u);
    }
}

int runGame(int argc, char** argv) {
    (void)argc;
    (void)argv;
    GameState state;
    Player player;
    // The low 32 bits of the clock seed every game of this run alike.
    int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
    int status = startUp(state, player, seed);
    if (status != 0) {
        return status;
    }
    // Deliberate: game-over frames are paced like the others. Unpaced, SDL 1.2's flip
    // does not wait for the display, and the closing tunnel would flash by unseen.
    while (state.phase != PHASE_QUIT) {
        uint32_t frameStart = SDL_GetTicks();
        runFrame(state, player);
        paceFrame(state, frameStart);
    }
    return shutDown(state);
}
