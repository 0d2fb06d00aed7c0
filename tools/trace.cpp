// gandrel-trace: runs the game's own start-up and frames on SDL's dummy display, with a
// given seed and scripted input and no pacing, and prints one line of state per frame.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "game/game.h"
#include "headless.h"
#include "options.h"
#include "output.h"
#include "platform/platform.h"
#include "render/render.h"
#include "script.h"

namespace {

constexpr const char* TOOL = "gandrel-trace";
constexpr const char* USAGE = "usage: gandrel-trace --seed S --frames N [--script FILE|-]\n";
constexpr const char* HELP =
    "Runs the game's own start-up and frames on SDL's dummy display, with no pacing, and\n"
    "prints one line of state per frame.\n"
    "  --seed S         the saved seed: any 32-bit whole number, signed or unsigned\n"
    "  --frames N       how many frames to run, from 1; a scripted quit ends the run sooner\n"
    "  --script FILE|-  input events from a regular file, or from standard input with -:\n"
    "                   one a line, \"F down KEY\", \"F up KEY\", \"F quit\" or \"F mouse\",\n"
    "                   KEY up, down, left, right or other; # starts a comment\n"
    "  --help           this text\n";

void printFrame(int64_t frame, const GameState& state, const Player& player) {
    std::printf("%lld %d %d %d %d %d %d %d %d %d %d |", static_cast<long long>(frame),
                static_cast<int>(state.phase), state.phaseTimer, state.score, state.scoreTick,
                player.x, player.y, player.dx, player.dy, player.tick, player.fall);
    for (const Column& column : state.columns) {
        std::printf(" %d %d %d", column.gap, column.x, column.y);
    }
    std::printf(" | %s\n", currentCaption());
}

} // namespace

int main(int argc, char** argv) {
    uint32_t closedAtStart = prepareProcess();
    stopIfOutputClosed(TOOL, closedAtStart);
    ToolOptions options;
    std::string problem =
        readToolOptions(argc, argv, OPTION_SEED | OPTION_FRAMES | OPTION_SCRIPT, options);
    if (problem.empty() && !options.help) {
        problem = missingOption(options, OPTION_SEED | OPTION_FRAMES);
    }
    if (!problem.empty()) {
        return usageError(TOOL, USAGE, problem);
    }

    if (options.help) {
        std::printf("%s%s", USAGE, HELP);
        finishOutput(TOOL);
        return 0;
    }

    Script script;
    if ((options.given & OPTION_SCRIPT) != 0) {
        std::string why = loadScript(options.scriptPath, closedAtStart, script);
        if (!why.empty()) {
            return usageError(TOOL, USAGE, why);
        }
    }

    GameState state{};
    Player player{};
    int status = startHeadless(state, player, options.seed);
    if (status != 0) {
        return status;
    }
    size_t next = 0;
    for (int64_t frame = 1; frame <= options.frames; ++frame) {
        next = pushFrameEvents(script, next, frame);
        runFrame(state, player);
        printFrame(frame, state, player);
        stopIfOutputFailed(TOOL);
        if (state.phase == PHASE_QUIT) {
            break;
        }
    }
    shutDown(state);
    finishOutput(TOOL);
    return 0;
}
