// gandrel-pilot: flies the game with the autopilot on the dummy display and prints the
// keys it pressed as a script for gandrel-trace.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "autopilot.h"
#include "game/game.h"
#include "headless.h"
#include "output.h"
#include "platform/platform.h"
#include "runs/script.h"
#include "signals.h"

namespace {

constexpr const char* TOOL = "gandrel-pilot";
constexpr const char* USAGE = "usage: gandrel-pilot SEED FRAMES [CRUISE_X]\n";
constexpr const char* HELP =
    "Flies the game with the autopilot on SDL's dummy display and prints the keys it pressed\n"
    "as a script for gandrel-trace; crashes are counted on standard error.\n"
    "  SEED      the saved seed: any 32-bit whole number, signed or unsigned\n"
    "  FRAMES    how many frames to fly, from 1\n"
    "  CRUISE_X  how far right the craft flies before it holds its place, 0 to 304 (0)\n"
    "  --help    this text\n";

// Returns the status for a bad command line, 2, so that main can end with it directly; a failed
// start-up gives 1 instead.
int usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", TOOL, problem.c_str(), USAGE);
    return 2;
}

} // namespace

// Each pass steers from the state the last frame left, prints and queues the chosen keys, then
// runs one frame on them. The script goes to standard output, and crashes and errors to standard
// error, so the output can be piped on as it is.
int main(int argc, char** argv) {
    stopIfOutputClosed(TOOL, prepareProcess());
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("%s%s", USAGE, HELP);
        finishOutput(TOOL);
        return 0;
    }
    int64_t seed = 0;
    int64_t frames = 0;
    int64_t cruiseX = 0;
    if (argc < 3) {
        return usage("SEED and FRAMES are needed");
    }
    // argc counts the program's name too, so argv[4] is the first argument past CRUISE_X.
    if (argc > 4) {
        return usage("too many arguments, from " + quoteText(argv[4]));
    }
    if (!parseNumber(argv[1], INT32_MIN, UINT32_MAX, seed)) {
        return usage("the seed must be a 32-bit whole number, not " + quoteText(argv[1]));
    }
    if (!parseNumber(argv[2], 1, INT32_MAX, frames)) {
        return usage("the frame count must be a whole number from 1, not " + quoteText(argv[2]));
    }
    // Without a third argument argv[3] is not read and cruiseX keeps its 0. The upper limit of 304
    // also makes the narrowing to int32_t below lossless.
    if (argc > 3 && !parseNumber(argv[3], 0, 304, cruiseX)) {
        return usage("the cruise x must be a whole number from 0 to 304, not " +
                     quoteText(argv[3]));
    }
    catchStopSignals();
    GameState state{};
    Player player{};
    if (startHeadless(state, player, seed) != 0) {
        return 1;
    }
    // No picture is shown: the frames run the game's logic alone.
    state.drawing = false;
    Autopilot pilot{false, false, false, static_cast<int32_t>(cruiseX)};
    int crashes = 0;
    // Frames count from 1, the lowest number parseLine takes in a script. The loop also ends early
    // once the game has quit.
    for (int64_t frame = 1; frame <= frames && state.phase != PHASE_QUIT; ++frame) {
        SDL_Event events[MAX_PILOT_EVENTS];
        int count = steer(pilot, state, player, events);
        for (int i = 0; i < count; ++i) {
            // A press of the up key on frame 12 prints as "12 down up": the frame, the action,
            // then the key. The event is queued before runFrame, so the number printed is that of
            // the frame that receives it.
            std::printf("%lld %s %s\n", static_cast<long long>(frame),
                        events[i].type == SDL_KEYDOWN ? "down" : "up",
                        scriptKeyName(events[i].key.keysym.sym));
            // Comes before SDL_PushEvent, since a call in between could change the errno that
            // tells why the write failed.
            stopIfOutputFailed(TOOL);
            SDL_PushEvent(&events[i]);
        }
        // The phase is kept from before the frame so that only the step from play to game over
        // counts. The frames that stay in game over after it add nothing to the tally.
        Phase before = state.phase;
        runFrame(state, player);
        if (before == PHASE_PLAY && state.phase == PHASE_GAME_OVER) {
            ++crashes;
            std::fprintf(stderr, "crash on frame %lld\n", static_cast<long long>(frame));
        }
        stopIfAsked();
    }
    std::fprintf(stderr, "%d crashes\n", crashes);
    shutDown(state);
    finishOutput(TOOL);
    return 0;
}
