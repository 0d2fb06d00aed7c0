// The game's one edge with the operating system and with the window system under SDL: the calls
// that differ between a desktop and a browser page, or that SDL's portable ones do not cover.
// Drawing, captions and SDL's start-up stay with the game; desktop/ and web/ each give all of
// what is here.
#pragma once

#include <SDL.h>

#include <cstdint>

// ---- The process -------------------------------------------------------------------------

// Called first in main(), by the game and by every tool, before anything else runs. Opens each
// closed standard descriptor on /dev/null, so that no file or connection opened later takes
// its number and gets the lines meant for the terminal, and ignores SIGPIPE, so that a write
// to a reader that has gone (a pipe's, or the X server's end of the game's connection) fails
// with an error the caller reports, instead of ending the process without a word. Returns the
// standard descriptors it found closed, bit n for descriptor n.
uint32_t prepareProcess();

// ---- The display -------------------------------------------------------------------------

// Called by startUp just before SDL_Init: picks SDL's video driver where the environment
// leaves it to chance.
void chooseVideoDriver();
// Called by startUp right after SDL_Init: takes down what SDL_INIT_EVERYTHING started that the
// game never uses: SDL 1.2's timer thread, which wakes a thousand times a second.
void stopUnusedSubsystems();
// Called by openScreen right after the video mode is set: from then on a lost display ends
// the game at once, with one line on standard error and status 1; and the waits between
// frames wake for what the display sends, where SDL tells its connection (see waitForInput).
void watchDisplay();

// ---- Events ------------------------------------------------------------------------------

// Events taken off SDL's queue while a frame is waited out, for the next frame's drain.
constexpr int32_t EVENT_BUFFER_CAPACITY = 512;
struct EventBuffer {
    SDL_Event events[EVENT_BUFFER_CAPACITY]; // oldest first
    int32_t count;
    int32_t next; // the next one a drain takes
    // The arrow keys down in SDL's key table when a drain last found SDL's queue empty, and
    // those whose press or release has been taken from SDL since, one bit each: a change in
    // the table that no event explains is the keyboard coming back (see nextEvent).
    uint8_t tableKeys;
    uint8_t keysTaken;
};

// Called by startUp right after SDL_Init: a window close is taken the moment SDL reports it,
// ahead of SDL's queue, so that a full queue can never drop it.
void watchForClose();
// Called by every drain of a frame, until it returns false: takes the next event into
// `event`, the buffered ones first, then SDL's, then a close noted meanwhile; and first makes
// the window fullscreen, or back, if F11 was pressed (the key still reaches the game, which
// does nothing with it). Last, if SDL's
// table of the keys down changed with no key event to tell it (another program held the
// keyboard, and a key was let go meanwhile), a regained keyboard focus, so that the drain
// trusts the table again.
bool nextEvent(EventBuffer& buffer, SDL_Event& event);
// Called by paceFrame while it waits, and by the pause between frames: moves what is in SDL's
// queue into the buffer, then a close noted meanwhile.
void bufferEvents(EventBuffer& buffer);
// Called by the drains when the window gains the keyboard focus, and by the pause between
// frames: SDL's table of the keys down, indexed by key code.
const Uint8* keyboardState();
// Called before startUp by the replay tool and the page's replays, which steer the game from a
// script: from then on the keyboard does not steer. Its key and focus events are dropped where
// SDL takes them from the window system, and SDL's table of the keys down is never read but to
// end a pause, so that only the events pushed onto SDL's queue reach the game, and a window
// close.
void ignoreKeyboard();

// ---- Time --------------------------------------------------------------------------------

// Called by paceFrame at every frame, by startUp for the first frame's deadline, and by the
// benchmark: nanoseconds on the monotonic clock, which never jumps with the wall clock.
int64_t monotonicNow();
// Called by the benchmarks' ideal loops: sleeps until the monotonic clock reads `deadline`;
// returns at once if it already has.
void sleepUntil(int64_t deadline);
// Called by paceFrame: sleeps for `nanoseconds`, counted by the system itself, so that a clock
// that steps meanwhile cannot make it longer; or less long, until the display's connection has
// something to read, a signal comes, or a close or a stop is noted (see endNoted): true when it
// returned early for any of them. Where the connection is not known (no X11 display, or none
// yet), only a signal, a close or a stop ends it early.
bool waitForInput(int64_t nanoseconds);
// Called by paceFrame: whether waitForInput wakes for the display's input. Where it does not,
// paceFrame wakes every BUFFER_WAKE_NS to empty SDL's queue.
bool inputWakesWaits();

// ---- The end of a run ----------------------------------------------------------------------

// Called by the tools' handler of SIGINT and SIGTERM, inside the handler (it is safe there): the
// tool is to stop. The wait between frames under way returns at once, and so does every later
// one, and every wait for a script's bytes.
void noteStop();
// Called by paceFrame whenever its wait wakes, and by the tools while they wait for a script:
// whether a window close has been noted that no drain has taken yet (SDL's libraries report
// SIGINT and SIGTERM to the game as one), or a stop. Either ends the wait at once.
bool endNoted();
// Called by the tools while their script comes from a pipe or a terminal: waits until `fd` has
// bytes to read or has reached its end (true), or for `nanoseconds`, or less long for a signal
// or a stop noted (false).
bool waitToRead(int fd, int64_t nanoseconds);

// ---- Files -------------------------------------------------------------------------------

enum FileProblem : int32_t {
    FILE_OPEN = 0,     // open for reading
    FILE_NOT_OPENED,   // open() failed, with `error`
    FILE_NOT_EXAMINED, // fstat() failed, with `error`
    FILE_NOT_REGULAR,  // it is `kind` instead
};
struct RegularFile {
    FileProblem problem;
    int fd;           // open for reading when the problem is FILE_OPEN, else -1
    int64_t size;     // in bytes, when open
    int error;        // the errno of the call that failed
    const char* kind; // what lies there instead of a regular file: "a directory", "a FIFO"...
};
// Called by the sheet guard at start-up and by the trace tool for its script: opens `path`
// for reading without ever blocking (a FIFO with no writer cannot hold the caller), and only
// if it is a regular file (a device would feed it without end). The caller closes `fd`.
RegularFile openRegularFile(const char* path);
