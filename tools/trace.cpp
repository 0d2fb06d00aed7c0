// gandrel-trace: runs the game's own start-up and frames on SDL's dummy display, with a
// given seed and scripted input and no pacing, and prints one line of state per frame; or
// turns a script into a link to its run, and a link back into its script.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "game/game.h"
#include "headless.h"
#include "options.h"
#include "output.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runs/link.h"
#include "runs/script.h"
#include "signals.h"

namespace {

constexpr const char* TOOL = "gandrel-trace";
constexpr const char* USAGE = "usage: gandrel-trace --seed S|--day D --frames N [--script FILE|-]\n"
                              "       gandrel-trace --seed S|--day D --frames N --link FILE|-\n"
                              "       gandrel-trace --from-link FRAGMENT\n";
constexpr const char* HELP =
    "Runs the game's own start-up and frames on SDL's dummy display, with no pacing, and\n"
    "prints one line of state per frame.\n"
    "  --seed S              the saved seed: any 32-bit whole number, signed or unsigned\n"
    "  --day YYYY-MM-DD      the seed of that UTC date's tunnel, the page's tunnel of the day\n"
    "  --frames N            how many frames to run, from 1; a scripted quit ends the run sooner\n"
    "  --script FILE|-       input events from a regular file, or from standard input with -:\n"
    "                        one a line, \"F down KEY\", \"F up KEY\", \"F quit\" or \"F mouse\",\n"
    "                        KEY up, down, left, right or other; # starts a comment\n"
    "  --link FILE|-         runs nothing: prints the link to the run of the seed, the frames\n"
    "                        and the script (arrow presses and releases only), the fragment\n"
    "                        that follows '#' in the page's address\n"
    "  --from-link FRAGMENT  runs nothing: prints the script of a link, or of a whole address,\n"
    "                        after a first line \"# trace: --seed S --frames N\" of its run\n"
    "  --help                this text\n";

// The link to the run of the options' seed, frames and script, on one line.
int printLink(const ToolOptions& options, const Script& script) {
    std::string fragment, why;
    // The cast wraps a negative seed modulo 2^32: -1 goes into the link as 4294967295. printScript
    // prints seeds with %u, so a seed comes back in its unsigned form.
    if (!writeLink(static_cast<uint32_t>(options.seed), options.frames, script, fragment, why)) {
        std::fprintf(stderr, "%s: cannot link %s: %s\n", TOOL,
                     quoteText(options.scriptPath).c_str(), why.c_str());
        return 2;
    }
    std::printf("%s\n", fragment.c_str());
    // A printf can succeed while its text is still in the stdio buffer, so finishOutput comes
    // after the last line printed.
    finishOutput(TOOL);
    return 0;
}

// The script of a link, with its run's seed and frames as the golden replays give them.
int printScript(const char* given) {
    // A whole address is taken as its fragment, and one percent-encoded as the page takes it.
    std::string fragment = decodedFragment(given);
    RunLink link;
    std::string why;
    if (!readLink(fragment.c_str(), fragment.size(), link, why)) {
        std::fprintf(stderr, "%s: cannot read the link: %s\n", TOOL, why.c_str());
        return 2;
    }
    if (link.kind != LINK_RUN) {
        std::fprintf(stderr, "%s: the link holds no run%s\n", TOOL,
                     link.kind == LINK_SEED
                         ? (", only the seed " + std::to_string(link.seed)).c_str()
                         : ": it is empty");
        return 2;
    }
    std::printf("# trace: --seed %u --frames %lld\n", link.seed,
                static_cast<long long>(link.frames));
    if (replayStart(link.script) != 1) {
        std::printf("# The first game is left alone; the linked game starts on frame %lld.\n",
                    static_cast<long long>(replayStart(link.script)));
    }
    for (const ScriptEvent& scripted : link.script.events) {
        std::printf("%lld %s %s\n", static_cast<long long>(scripted.frame),
                    scripted.event.type == SDL_KEYDOWN ? "down" : "up",
                    scriptKeyName(scripted.event.key.keysym.sym));
        stopIfOutputFailed(TOOL);
    }
    finishOutput(TOOL);
    return 0;
}

// A frame's line: its number, the phase, the timer and the score, the player, every column,
// and the caption, as printf's %lld and %d would write them. Formatted by hand and written
// once, as printf's parsing of the format cost ten times what the frame's logic does.
constexpr size_t FRAME_LINE_BYTES = 2048; // 74 numbers of at most 20 bytes, and a caption of 64

char* appendNumber(char* at, int64_t number) {
    char digits[20];
    int count = 0;
    // The magnitude as unsigned, so that the most negative number needs no negation.
    uint64_t left = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    do {
        digits[count++] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    if (number < 0) {
        *at++ = '-';
    }
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

char* appendNumbers(char* at, std::initializer_list<int64_t> numbers) {
    for (int64_t number : numbers) {
        *at++ = ' ';
        at = appendNumber(at, number);
    }
    return at;
}

void printFrame(int64_t frame, const GameState& state, const Player& player) {
    char line[FRAME_LINE_BYTES];
    char* at = appendNumber(line, frame);
    at = appendNumbers(at, {state.phase, state.phaseTimer, state.score, state.scoreTick, player.x,
                            player.y, player.dx, player.dy, player.tick, player.fall});
    *at++ = ' ';
    *at++ = '|';
    for (const Column& column : state.columns) {
        at = appendNumbers(at, {column.gap, column.x, column.y});
    }
    const char* caption = currentCaption();
    size_t captionBytes = std::min(std::strlen(caption), FRAME_LINE_BYTES - 4 - (at - line));
    *at++ = ' ';
    *at++ = '|';
    *at++ = ' ';
    std::memcpy(at, caption, captionBytes);
    at += captionBytes;
    *at++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(at - line), stdout);
}

} // namespace

int main(int argc, char** argv) {
    uint32_t closedAtStart = prepareProcess();
    stopIfOutputClosed(TOOL, closedAtStart);
    ToolOptions options;
    std::string problem = readToolOptions(argc, argv,
                                          OPTION_SEED | OPTION_DAY | OPTION_FRAMES | OPTION_SCRIPT |
                                              OPTION_LINK | OPTION_FROM_LINK,
                                          options);
    if (problem.empty() && !options.help) {
        if ((options.given & OPTION_FROM_LINK) != 0) {
            problem = options.given != OPTION_FROM_LINK ? "--from-link takes no other option" : "";
        } else if ((options.given & OPTION_LINK) != 0 && (options.given & OPTION_SCRIPT) != 0) {
            problem = "--link names the script: --script is not given with it";
        } else {
            problem = missingOption(options, OPTION_SEED | OPTION_FRAMES);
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
    if ((options.given & OPTION_FROM_LINK) != 0) {
        return printScript(options.fragment);
    }

    if ((options.given & OPTION_LINK) != 0) {
        // A link holds the whole run, so its script is read whole, but never more of it than
        // a link can hold.
        Script script;
        std::string why = loadScript(options.scriptPath, closedAtStart, script, MAX_LINK_EVENTS);
        if (!why.empty()) {
            return usageError(TOOL, USAGE, why);
        }
        return printLink(options, script);
    }
    // Deliberate: the script is read as its frames are run, only as far as they take it, so
    // that a script of any length, an endless pipe's included, takes the same memory, and the
    // first frame comes at once.
    bool scripted = (options.given & OPTION_SCRIPT) != 0;
    ScriptInput input;
    if (scripted) {
        std::string why = openScriptInput(TOOL, options.scriptPath, closedAtStart, input);
        if (!why.empty()) {
            return usageError(TOOL, USAGE, why);
        }
    }

    catchStopSignals();
    GameState state{};
    Player player{};
    int status = startHeadless(state, player, options.seed);
    if (status != 0) {
        return status;
    }
    // No picture is shown: the frames run the game's logic alone.
    state.drawing = false;
    std::string error;
    for (int64_t frame = 1; frame <= options.frames; ++frame) {
        if (scripted && !playScriptInput(input, frame, error)) {
            // The frames before the bad line are written, but the run is cut short.
            finishOutput(TOOL);
            std::fprintf(stderr, "%s: %s\n", TOOL, error.c_str());
            return 2;
        }
        runFrame(state, player);
        printFrame(frame, state, player);
        stopIfOutputFailed(TOOL);
        stopIfAsked();
        if (state.phase == PHASE_QUIT) {
            break;
        }
    }
    closeScriptInput(input);
    shutDown(state);
    finishOutput(TOOL);
    return 0;
}
