// The browser's main: the game's frames on the browser's main loop, on a fixed 16 ms schedule.
// Built only by the browser build; the desktop's main loop is runGame.
#include <SDL.h>
#include <emscripten.h>

#include "game/game.h"

namespace {

// One run for the life of the page: the browser's main loop holds no state of its own.
GameState state;
Player player;
// When the next frame is due, in the browser's milliseconds. Frames fall on a fixed 16 ms
// schedule: a timer that fires a little late makes the next wait shorter, never the frame
// after it later, so the frames average exactly 16 ms.
double nextFrameAt = 0;

void runScheduledFrame() {
    double started = emscripten_get_now();
    runFrame(state, player);
    if (state.phase == PHASE_QUIT) {
        emscripten_cancel_main_loop();
        shutDown(state);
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

} // namespace

// The page's pause, for while it is hidden: a hidden page's timers fire about once a second,
// and the game would fly on unseen at that pace until the craft crashed. The frames stop where
// they are; the game's own rules and frame counts know nothing of it.
extern "C" EMSCRIPTEN_KEEPALIVE void pauseFrames() {
    if (!paused) {
        paused = true;
        emscripten_pause_main_loop();
    }
}

// Goes on from the same frame, which runs at once; the schedule starts again from it, so the
// time away is not made up with frames run back to back.
extern "C" EMSCRIPTEN_KEEPALIVE void resumeFrames() {
    if (paused) {
        paused = false;
        nextFrameAt = emscripten_get_now();
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 0);
        emscripten_resume_main_loop();
    }
}

// The browser's main: the desktop's start-up, then one frame per turn of the browser's main
// loop, as the browser never lets a page sleep in a loop of its own.
int main() {
    int status = startRun(state, player);
    if (status != 0) {
        return status;
    }
    nextFrameAt = emscripten_get_now();
    emscripten_set_main_loop(runScheduledFrame, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, FRAME_MS);
    return 0;
}
