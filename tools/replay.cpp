// gandrel-replay: plays a script in a real window at the game's own pace: the game's start-up,
// frames and pacing on the desktop's display and clock, with the script's events in place of
// the keyboard. Prints each caption the game sets, with the frame that set it.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/game.h"
#include "options.h"
#include "output.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runs/link.h"
#include "runs/script.h"
#include "signals.h"

namespace {

constexpr const char* TOOL = "gandrel-replay";
constexpr const char* USAGE =
    "usage: gandrel-replay --seed S|--day D [--frames N] --script FILE|-\n"
    "       gandrel-replay --link URL\n";
constexpr const char* HELP =
    "Plays a script, or a run shared from the game's page, in the game's own window at the\n"
    "game's own pace, 62.5 frames a second, the keyboard steering nothing; closing the window\n"
    "ends it. Prints each caption the game sets, after the number of the frame that set it (0\n"
    "for start-up).\n"
    "  --seed S         the saved seed: any 32-bit whole number, signed or unsigned\n"
    "  --day YYYY-MM-DD the seed of that UTC date's tunnel, the page's tunnel of the day\n"
    "  --frames N       how many frames to play, from 1; without it, until the window closes\n"
    "  --script FILE|-  the events, as gandrel-trace takes them (gandrel-trace --help), from a\n"
    "                   regular file or from standard input with -\n"
    "  --link URL       a link to a run, as the page gives it after a game over: the page's\n"
    "                   whole address, or what follows its '#'; it plays up to the run's end\n"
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
    std::string problem = readToolOptions(
        argc, argv, OPTION_SEED | OPTION_DAY | OPTION_FRAMES | OPTION_SCRIPT | OPTION_RUN_LINK,
        options);
    bool linked = (options.given & OPTION_RUN_LINK) != 0;
    if (problem.empty() && !options.help) {
        if (linked) {
            problem = options.given != OPTION_RUN_LINK ? "--link takes no other option" : "";
        } else {
            problem = missingOption(options, OPTION_SEED | OPTION_SCRIPT);
        }
    }
    if (!problem.empty()) {
        return optionsError(TOOL, USAGE, problem, options);
    }
    if (options.help) {
        std::printf("%s%s", USAGE, HELP);
        finishOutput(TOOL);
        return 0;
    }
    Script script;
    // The frames a run's replay shows from; those before it are run at once, as the page does.
    int64_t shownFrom = 1;
    if (linked) {
        RunLink link;
        std::string why;
        // A whole address is taken as its fragment, and one percent-encoded as the page takes it.
        std::string fragment = decodedFragment(options.fragment);
        if (!readLink(fragment.c_str(), fragment.size(), link, why)) {
            std::fprintf(stderr, "%s: cannot read the link: %s\n", TOOL, why.c_str());
            return 2;
        }
        if (link.kind != LINK_RUN) {
            std::fprintf(stderr, "%s: the link holds no run to play back\n", TOOL);
            return 2;
        }
        options.seed = link.seed;
        options.frames = link.frames;
        options.given |= OPTION_FRAMES;
        script = link.script;
        shownFrom = replayStart(script);
    }
    // The script is read as it is played, as the trace tool reads it: an endless pipe plays at
    // the game's pace in constant memory.
    ScriptInput input;
    if (!linked) {
        std::string why = openScriptInput(TOOL, options.scriptPath, closedAtStart, input);
        if (!why.empty()) {
            return usageError(TOOL, USAGE, why);
        }
    }

    ignoreKeyboard();
    catchStopSignals();
    GameState state{};
    Player player{};
    int status = startUp(state, player, static_cast<int32_t>(static_cast<uint32_t>(options.seed)));
    if (status != 0) {
        return status;
    }
    // While the script keeps a frame waiting, the window is looked after, and a close heard.
    input.window = &state.buffered;
    std::string shown = currentCaption();
    printCaption(0);
    size_t next = 0;
    std::string error;
    bool endless = (options.given & OPTION_FRAMES) == 0;
    for (int64_t frame = 1; endless || frame <= options.frames; ++frame) {
        if (linked) {
            next = pushFrameEvents(script, next, frame);
        } else if (!playScriptInput(input, frame, error)) {
            finishOutput(TOOL);
            std::fprintf(stderr, "%s: %s\n", TOOL, error.c_str());
            return 2;
        }
        runFrame(state, player);
        if (shown != currentCaption()) {
            shown = currentCaption();
            printCaption(frame);
        }
        if (state.phase == PHASE_QUIT || frame == options.frames) {
            break;
        }
        if (frame + 1 >= shownFrom) {
            // A pause while the window is left ends at once for a stop too.
            awaitNextFrame(state);
            if (state.phase == PHASE_QUIT) {
                break;
            }
        }
        // A frame's wait is at most a frame long: a stop is heard within one.
        stopIfAsked();
    }
    closeScriptInput(input);
    shutDown(state);
    finishOutput(TOOL);
    return 0;
}
