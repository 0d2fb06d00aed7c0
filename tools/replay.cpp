// gandrel-replay: plays a script in a real window at the game's own pace: the game's start-up,
// frames and pacing on the desktop's display and clock, with the script's events in place of
// the keyboard. Prints each caption the game sets, with the frame that set it.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "game/game.h"
#include "options.h"
#include "output.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runs/script.h"

namespace {

constexpr const char* TOOL = "gandrel-replay";
constexpr const char* USAGE = "usage: gandrel-replay --seed S [--frames N] --script FILE|-\n";
constexpr const char* HELP =
    "Plays a script in the game's own window at the game's own pace, 62.5 frames a second,\n"
    "the keyboard steering nothing; closing the window ends it. Prints each caption the game\n"
    "sets, after the number of the frame that set it (0 for start-up).\n"
    "  --seed S         the saved seed: any 32-bit whole number, signed or unsigned\n"
    "  --frames N       how many frames to play, from 1; without it, until the window closes\n"
    "  --script FILE|-  the events, as gandrel-trace takes them (gandrel-trace --help), from a\n"
    "                   regular file or from standard input with -\n"
    "  --help           this text\n";

void printCaption(int64_t frame) {
    std::printf("%lld %s\n", static_cast<long long>(frame), currentCaption());
    // A caption comes every second or two: whoever watches sees it when the window does.
    std::fflush(stdout);
    stopIfOutputFailed(TOOL);
}

} // namespace

int main(int argc, char** argv) {
    uint32_t closedAtStart = prepareProcess();
    stopIfOutputClosed(TOOL, closedAtStart);
    ToolOptions options;
    std::string problem =
        readToolOptions(argc, argv, OPTION_SEED | OPTION_FRAMES | OPTION_SCRIPT, options);
    if (problem.empty() && !options.help) {
        problem = missingOption(options, OPTION_SEED | OPTION_SCRIPT);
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
    std::string why = loadScript(options.scriptPath, closedAtStart, script);
    if (!why.empty()) {
        return usageError(TOOL, USAGE, why);
    }

    ignoreKeyboard();
    GameState state{};
    Player player{};
    int status = startUp(state, player, static_cast<int32_t>(static_cast<uint32_t>(options.seed)));
    if (status != 0) {
        return status;
    }
    std::string shown = currentCaption();
    printCaption(0);
    size_t next = 0;
    bool endless = (options.given & OPTION_FRAMES) == 0;
    for (int64_t frame = 1; endless || frame <= options.frames; ++frame) {
        next = pushFrameEvents(script, next, frame);
        runFrame(state, player);
        if (shown != currentCaption()) {
            shown = currentCaption();
            printCaption(frame);
        }
        if (state.phase == PHASE_QUIT || frame == options.frames) {
            break;
        }
        paceFrame(state);
    }
    shutDown(state);
    finishOutput(TOOL);
    return 0;
}
