// The browser's main: the game's start-up, then one frame at a time as the page's frame clock
// calls for them, on the display's refresh. The page's address chooses the run: the clock's
// seed, a seed it names, or a shared run to play back. A run played live is recorded, and each
// of its games offers a link when it is over. Built only by the browser build; the desktop's
// main loop is runGame.
#include <SDL.h>
#include <emscripten.h>

#include <cstring>
#include <string>

#include "game/game.h"
#include "input/keys.h"
#include "runs/ghost.h"
#include "runs/link.h"
#include "runs/script.h"

namespace {

// One run for the life of the page: the page's clock holds no state of the game's.
GameState state;
Player player;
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
// The run has no more frames: its replay is over, or the game has quit.
bool runEnded = false;
// A run on the clock's seed waits on its first frame for the player; one that a link or a
// seed names starts at once, as whoever opened it asked for it.
bool waitsToStart = false;

// A live run's games, for their links.
RunRecorder recorder;

// The fragment of the page's address, as much of it as a link may have.
char fragment[MAX_LINK_CHARS + 1];

// The ghost of a live run: the best game of its tunnel, as the page holds its link
// (Module.ghost), taken anew at each game's start when the page has changed it.
Ghost ghost;
char ghostLink[MAX_LINK_CHARS + 1];
char ghostTaken[MAX_LINK_CHARS + 1];
// The page's ghost button: the ghost is drawn, or flown unseen.
bool ghostShown = false;

// Copies up to `capacity` characters of the text the page holds as Module[name] (the
// fragment, the ghost's link) into `buffer`, any that is not ASCII as '?', and returns its
// whole length; "" where it holds none.
EM_JS(int, readPageText, (const char* name, char* buffer, int capacity), {
    var text = Module[UTF8ToString(name)] || "";
    var count = Math.min(text.length, capacity);
    for (var i = 0; i < count; i++) {
        var code = text.charCodeAt(i);
        HEAPU8[buffer + i] = code > 0 && code < 128 ? code : 63;
    }
    HEAPU8[buffer + count] = 0;
    return text.length;
});

// At a live game's start: the ghost of the link the page holds now, flown from its start.
void startGhost() {
    int length = readPageText("ghost", ghostLink, static_cast<int>(MAX_LINK_CHARS));
    if (length > static_cast<int>(MAX_LINK_CHARS)) {
        ghostLink[0] = 0;
        length = 0;
    }
    if (std::strcmp(ghostLink, ghostTaken) != 0) {
        std::strcpy(ghostTaken, ghostLink);
        // A link that is no run on this tunnel leaves no ghost.
        loadGhost(ghost, ghostLink, static_cast<size_t>(length),
                  static_cast<uint32_t>(state.savedSeed));
    }
    startGhostGame(ghost, state);
}

// Tells the page (Module.onRun) what the run is doing: "live" or "replay" with its seed,
// "refused" with why the fragment is no link, "day" with the date of a date's tunnel, "link" with a
// game's link, "nolink" with why a game has none, and "replayed" with the seed once a replay is
// over.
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
    // The ghost's frame comes first, as the player's play frame draws it where it now is.
    if (!replaying && state.phase == PHASE_PLAY) {
        stepGhost(ghost, state, ghostShown);
    }
    Phase before = state.phase;
    runFrame(state, player);
    framesRun = frame;
    if (before != PHASE_PLAY && state.phase == PHASE_PLAY) {
        noteGameStart(recorder, frame, before == PHASE_GAME_OVER);
        if (!replaying) {
            startGhost();
        }
    }
    if (before == PHASE_PLAY && state.phase == PHASE_GAME_OVER) {
        gameEnded(frame);
    }
}

SDLKey arrowOfKeyCode(int keyCode) {
    for (const Arrow& arrow : ARROWS) {
        if (arrow.pageKeyCode == keyCode) {
            return arrow.key;
        }
    }
    return SDLK_UNKNOWN;
}

// What a frame leaves the page's clock to do (clock.js reads it by number).
enum FrameOutcome : int32_t {
    // Go on with the next frame when it is due.
    FRAME_RAN = 0,
    // A run on the clock's seed has shown its first frame: wait for the player.
    FRAME_FIRST_SHOWN = 1,
    // A live game's closing has run its course untouched, one frame before the next game:
    // wait for the player, unless they are there.
    FRAME_CLOSING_DONE = 2,
    // No more frames: the replay is over, or the game has quit.
    FRAME_RUN_ENDED = 3,
};

} // namespace

// One frame of the run, and what the page's clock is to do next (a FrameOutcome). The page
// calls it for each 16 ms step of its clock; the frames themselves know nothing of when they
// run, so the game's own rules and frame counts never see a pause or a wait.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t runFrame() {
    if (runEnded) {
        return FRAME_RUN_ENDED;
    }
    // A replay of a game that followed a game over: the run left alone before it is not shown.
    while (replaying && framesRun + 1 < replayFrom) {
        runCountedFrame();
    }
    runCountedFrame();
    // An arrow in the game over skipped the closing: its remaining frames run now, so that the
    // next game starts at once; a replay's still stops where its closing ends.
    while (state.phase == PHASE_GAME_OVER && state.closingSkipped &&
           !(replayOver && state.phaseTimer == GAME_OVER_FRAMES - 1)) {
        runCountedFrame();
    }
    if (state.phase == PHASE_QUIT) {
        runEnded = true;
        shutDown(state);
        return FRAME_RUN_ENDED;
    }
    bool closingDone = state.phase == PHASE_GAME_OVER && state.phaseTimer == GAME_OVER_FRAMES - 1;
    // Deliberate: a replay stops on the last frame of its game over, as the tunnel has closed,
    // rather than go on into a game that no one plays.
    if (replayOver && closingDone) {
        runEnded = true;
        tellPage("replayed", seedText());
        return FRAME_RUN_ENDED;
    }
    if (closingDone && !replaying) {
        return FRAME_CLOSING_DONE;
    }
    if (framesRun == 1 && waitsToStart) {
        return FRAME_FIRST_SHOWN;
    }
    return FRAME_RAN;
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

// The page's ghost button: the ghost is drawn from the next frame on, or not. It flies either
// way, so that turned on again it is where it should be.
extern "C" EMSCRIPTEN_KEEPALIVE void showGhost(int shown) {
    ghostShown = shown != 0;
}

// The browser's main: the desktop's start-up, on the seed the page's address gives or the
// clock's. It returns at once and leaves the frames to the page, which calls runFrame for each,
// as the browser never lets a page sleep in a loop of its own.
int main() {
    RunLink link;
    std::string why;
    // A fragment longer than the buffer is refused on its length before any of it is read.
    int length = readPageText("fragment", fragment, static_cast<int>(MAX_LINK_CHARS));
    if (!readLink(fragment, static_cast<size_t>(length), link, why)) {
        tellPage("refused", why);
    }
    int status = 0;
    if (link.kind == LINK_NONE) {
        waitsToStart = true;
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
    // A date's tunnel: the page says so, and its share text names the date.
    if (!link.day.empty()) {
        tellPage("day", link.day);
    }
    tellPage(replaying ? "replay" : "live", seedText());
    return 0;
}
