// The browser's main: the game's frames on the browser's main loop, on a fixed 16 ms schedule.
// The page's address chooses the run: the clock's seed, a seed it names, or a shared run to
// play back. A run played live is recorded, and each of its games offers a link when it is over.
// Built only by the browser build; the desktop's main loop is runGame.
#include <SDL.h>
#include <emscripten.h>

#include <string>

#include "game/game.h"
#include "input/keys.h"
#include "runs/link.h"
#include "runs/script.h"

namespace {

// One run for the life of the page: the browser's main loop holds no state of its own.
GameState state;
Player player;
// When the next frame is due, in the browser's milliseconds. Frames fall on a fixed 16 ms
// schedule: a timer that fires a little late makes the next wait shorter, never the frame
// after it later, so the frames average exactly 16 ms.
double nextFrameAt = 0;
// The frames run so far; the game takes a key the page sends now in the frame after them.
int64_t framesRun = 0;

// A shared run played back: its events go into SDL's queue before the frame that took them,
// as the trace tool puts a script's, and the page sends none of the visitor's.
bool replaying = false;
Script replay;
size_t replayNext = 0;
// The first frame the replay shows; the ones before it run at once.
int64_t replayFrom = 1;
// The game it shows has ended: the replay stops once the tunnel has closed.
bool replayOver = false;
bool replayEnded = false;

// A live run's games, for their links.
RunRecorder recorder;

// The fragment of the page's address, as much of it as a link may have.
char fragment[MAX_LINK_CHARS + 1];

// Copies up to `capacity` characters of the page's fragment (Module.fragment) into `buffer`,
// any that is not ASCII as '?', and returns its whole length.
EM_JS(int, readPageFragment, (char* buffer, int capacity), {
    var text = Module["fragment"] || "";
    var count = Math.min(text.length, capacity);
    for (var i = 0; i < count; i++) {
        var code = text.charCodeAt(i);
        HEAPU8[buffer + i] = code > 0 && code < 128 ? code : 63;
    }
    HEAPU8[buffer + count] = 0;
    return text.length;
});

// Tells the page (Module.onRun) what the run is doing: "live" or "replay" with its seed,
// "refused" with why the fragment is no link, "link" with a game's link, "nolink" with why
// a game has none, and "replayed" with the seed once a replay is over.
void tellPage(const char* what, const std::string& text) {
    EM_ASM(
        {
            var handler = Module['onRun'];
            if (handler) {
                handler(UTF8ToString($0), UTF8ToString($1));
            }
        },
        what, text.c_str());
}

std::string seedText() {
    return std::to_string(static_cast<uint32_t>(state.savedSeed));
}

void gameEnded(int64_t frame) {
    if (replaying) {
        replayOver = replayOver || frame >= replayFrom;
        return;
    }
    std::string link, why;
    if (gameLink(recorder, static_cast<uint32_t>(state.savedSeed), frame, link, why)) {
        tellPage("link", link);
    } else {
        tellPage("nolink", why);
    }
}

// One frame of the run, with what it starts and ends noted.
void runCountedFrame() {
    int64_t frame = framesRun + 1;
    if (replaying) {
        replayNext = pushFrameEvents(replay, replayNext, frame);
    }
    Phase before = state.phase;
    runFrame(state, player);
    framesRun = frame;
    if (before != PHASE_PLAY && state.phase == PHASE_PLAY) {
        noteGameStart(recorder, frame, before == PHASE_GAME_OVER);
    }
    if (before == PHASE_PLAY && state.phase == PHASE_GAME_OVER) {
        gameEnded(frame);
    }
}

void runScheduledFrame() {
    double started = emscripten_get_now();
    // A replay of a game that followed a game over: the run left alone before it is not shown.
    while (replaying && framesRun + 1 < replayFrom) {
        runCountedFrame();
    }
    runCountedFrame();
    if (state.phase == PHASE_QUIT) {
        emscripten_cancel_main_loop();
        shutDown(state);
        return;
    }
    // Deliberate: a replay stops on the last frame of its game over, as the tunnel has closed,
    // rather than go on into a game that no one plays.
    if (replayOver && state.phase == PHASE_GAME_OVER && state.phaseTimer == GAME_OVER_FRAMES - 1) {
        replayEnded = true;
        emscripten_pause_main_loop();
        tellPage("replayed", seedText());
        return;
    }
    nextFrameAt += FRAME_MS;
    double now = emscripten_get_now();
    if (nextFrameAt < now) {
        // A frame that overran is not made up: the schedule starts again from now. (The
        // desktop's loop makes up a frame late by up to a frame; see nextFrameDue.)
        nextFrameAt = now;
    }
    // The main loop waits this long after this frame began: the rest of the 16 ms. Chromium
    // clamps short sleeps, so one wait for the whole remainder is what keeps the pace.
    emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT,
                                    static_cast<int>(nextFrameAt - started + 0.5));
}

// Whether the page has stopped the frames.
bool paused = false;

SDLKey arrowOfKeyCode(int keyCode) {
    for (const Arrow& arrow : ARROWS) {
        if (arrow.pageKeyCode == keyCode) {
            return arrow.key;
        }
    }
    return SDLK_UNKNOWN;
}

} // namespace

// The page's pause, for while it is hidden: a hidden page's timers fire about once a second,
// and the game would fly on unseen at that pace until the craft crashed. The frames stop where
// they are; the game's own rules and frame counts know nothing of it.
extern "C" EMSCRIPTEN_KEEPALIVE void pauseFrames() {
    if (!paused && !replayEnded) {
        paused = true;
        emscripten_pause_main_loop();
    }
}

// Goes on from the same frame, which runs at once; the schedule starts again from it, so the
// time away is not made up with frames run back to back. A replay that is over stays over.
extern "C" EMSCRIPTEN_KEEPALIVE void resumeFrames() {
    if (paused && !replayEnded) {
        paused = false;
        nextFrameAt = emscripten_get_now();
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 0);
        emscripten_resume_main_loop();
    }
}

// The frames the game has run.
extern "C" EMSCRIPTEN_KEEPALIVE double framesRunSoFar() {
    return static_cast<double>(framesRun);
}

// Called by the page as it sends the game an arrow's press or release (DOM key codes, as
// Module.sendKey takes them), which the game takes in its next frame: the recorder notes it.
extern "C" EMSCRIPTEN_KEEPALIVE void noteSteer(int keyCode, int down) {
    if (!replaying) {
        noteKey(recorder, framesRun + 1, arrowOfKeyCode(keyCode), down != 0);
    }
}

// The browser's main: the desktop's start-up, on the seed the page's address gives or the
// clock's, then one frame per turn of the browser's main loop, as the browser never lets a page
// sleep in a loop of its own.
int main() {
    RunLink link;
    std::string why;
    // A fragment longer than the buffer is refused on its length before any of it is read.
    int length = readPageFragment(fragment, static_cast<int>(MAX_LINK_CHARS));
    if (!readLink(fragment, static_cast<size_t>(length), link, why)) {
        tellPage("refused", why);
    }
    int status = 0;
    if (link.kind == LINK_NONE) {
        status = startRun(state, player);
    } else {
        replaying = link.kind == LINK_RUN;
        if (replaying) {
            ignoreKeyboard();
            replay = std::move(link.script);
            replayFrom = replayStart(replay);
        }
        status = startUp(state, player, static_cast<int32_t>(link.seed));
    }
    if (status != 0) {
        return status;
    }
    tellPage(replaying ? "replay" : "live", seedText());
    nextFrameAt = emscripten_get_now();
    emscripten_set_main_loop(runScheduledFrame, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, FRAME_MS);
    return 0;
}
