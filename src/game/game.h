// The game's flow: start-up, one frame per phase, pacing, scoring, restarts and shutdown.
// Each step is its own function so that tests and tools can run frames without a clock.
#pragma once

#include "game/state.h"

// The whole run: start-up, the paced frame loop and shutdown. Returns the exit status.
int runGame(int argc, char** argv);

// The start of a run, for runGame and the browser's main: start-up with the low 32 bits of
// the clock as the saved seed, so that every game of the run flies the same tunnel.
int startRun(GameState& state, Player& player);
// Sets up SDL, the window, the images and the records, with `seed` as the saved seed.
// Returns 0 when the game can run, or the exit status 1 after printing why it cannot.
int startUp(GameState& state, Player& player, int32_t seed);
// Starts a detached run on `seed` beside the game in the window (the page's ghost): the records
// as start-up leaves them, with nothing of SDL's or the window's touched. Its frames then set no
// caption, draw nothing and take only the events put into its buffer.
void startDetached(GameState& state, Player& player, int32_t seed);
// Puts everything a game changes back to its start.
void startGame(GameState& state, Player& player);
// Runs one frame of whatever phase the state is in.
void runFrame(GameState& state, Player& player);
void runTitleFrame(GameState& state, Player& player);
void runPlayFrame(GameState& state, Player& player);
void runGameOverFrame(GameState& state, Player& player);
// Frees what start-up acquired and marks the end as normal, so that SDL is shut down at exit.
// Returns the exit status of a normal end.
int shutDown(GameState& state);

// The clock paceFrame reads and waits on: the platform's, or a test's stand-in.
struct FrameClock {
    int64_t (*now)();
    // Waits for `nanoseconds`, or less long when input comes, where it can tell, or a signal,
    // or an end is noted: true when it returned early.
    bool (*waitFor)(int64_t nanoseconds);
    // Whether waitFor returns early for input; where it does not, the wait wakes every
    // BUFFER_WAKE_NS to buffer what has come.
    bool (*wakesForInput)();
    // Whether a close or a stop has been noted, which ends the wait at once.
    bool (*endNoted)();
};
constexpr FrameClock PLATFORM_CLOCK = {monotonicNow, waitForInput, inputWakesWaits, endNoted};

// Waits for the next frame on the schedule in `state.frameDue` (one every FRAME_NS),
// buffering the events that come in meanwhile for the next frame. Never waits longer than a
// frame from the last time it read the clock, whatever the clock does, and returns at once
// once a close or a stop is noted.
void paceFrame(GameState& state, const FrameClock& clock = PLATFORM_CLOCK);
// What the wait between two frames asks of the window beyond the clock: its state as SDL keeps
// it (SDL_APPINPUTFOCUS, SDL_APPACTIVE).
struct WindowWatch {
    Uint8 (*appState)();
};
constexpr WindowWatch PLATFORM_WINDOW = {SDL_GetAppState};

// Called by the desktop's loops (runGame, and the replay tool's) between two frames. When the
// player has skipped the closing, returns at once, so that the rest of the game over runs
// unpaced and the next game starts; its frames are then due from that moment on. Otherwise
// waits for the next frame as paceFrame does, then holds it while the window is left: it has
// had the keyboard focus and lost it, or it is iconified. The caption then says
// CAPTION_PAUSED, and the frame runs once the window is back and an arrow key goes down (or is
// held as it comes back), with the caption it had and its schedule starting from then. A
// window close meanwhile sets PHASE_QUIT at once; a stop the clock notes (a tool's signal)
// returns at once.
void awaitNextFrame(GameState& state, const FrameClock& clock = PLATFORM_CLOCK,
                    const WindowWatch& window = PLATFORM_WINDOW);
// When the next frame is due, given that the frame now ending was due at `due` and the
// monotonic clock reads `now` (nanoseconds). Never more than FRAME_NS after `now`.
int64_t nextFrameDue(int64_t due, int64_t now);
// A deadline `due` as a clock that reads `now` may wait for: never more than FRAME_NS on.
int64_t withinAFrame(int64_t due, int64_t now);
// When a wait that lasts until `due` next wakes to buffer events: BUFFER_WAKE_NS on, or `due`.
int64_t nextWake(int64_t now, int64_t due);
