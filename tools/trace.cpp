// gandrel-trace: runs the game's own start-up and frames on SDL's dummy display, with a
// given seed and scripted input and no pacing, and prints one line of state per frame.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/game.h"
#include "headless.h"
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

struct Options {
    int64_t seed = 0;
    int64_t frames = 0;
    std::string scriptPath;
    bool haveSeed = false;
    bool haveFrames = false;
    bool haveScript = false;
    bool help = false;
};

int usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", TOOL, problem.c_str(), USAGE);
    return 2;
}

// Returns "" when the options are good, or what is wrong with them.
std::string readOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            options.help = true;
            return "";
        }
        bool* given = option == "--seed"     ? &options.haveSeed
                      : option == "--frames" ? &options.haveFrames
                      : option == "--script" ? &options.haveScript
                                             : nullptr;
        if (given == nullptr) {
            return "unknown option " + quoteText(option);
        }
        if (*given) {
            return option + " is given twice";
        }
        *given = true;
        if (i + 1 >= argc) {
            return option + " needs a value";
        }
        std::string value = argv[++i];
        if (option == "--seed") {
            // Any 32-bit value: signed, or unsigned as the clock gives it.
            if (!parseNumber(value, INT32_MIN, UINT32_MAX, options.seed)) {
                return "the seed must be a 32-bit whole number, not " + quoteText(value);
            }
        } else if (option == "--frames") {
            if (!parseNumber(value, 1, INT32_MAX, options.frames)) {
                return "the frame count must be a whole number from 1, not " + quoteText(value);
            }
        } else if (value.empty()) {
            return "--script needs a file name, or - for standard input";
        } else {
            options.scriptPath = value;
        }
    }
    if (!options.haveSeed) {
        return "--seed is missing";
    }
    if (!options.haveFrames) {
        return "--frames is missing";
    }
    return "";
}

// Opens the script for reading; "" when it is open, or why it cannot be read. Only a
// regular file is taken, and the open never blocks: a FIFO with no writer would otherwise
// hold the tool for good, and a device could feed it without end. Standard input is read
// as it is, a pipe included, but a closed one is an error, not an empty script.
std::string openScript(const std::string& path, bool inputClosed, std::FILE*& file) {
    if (path == "-") {
        if (inputClosed) {
            return "standard input is closed";
        }
        file = stdin;
        return "";
    }
    RegularFile opened = openRegularFile(path.c_str());
    switch (opened.problem) {
    case FILE_OPEN:
        break;
    case FILE_NOT_OPENED:
        return "cannot read the script " + quoteText(path) + ": " + std::strerror(opened.error);
    case FILE_NOT_EXAMINED:
        return "cannot tell what the script " + quoteText(path) +
               " is: " + std::strerror(opened.error);
    case FILE_NOT_REGULAR:
        return "the script " + quoteText(path) + " is not a regular file (- reads standard input)";
    }
    file = fdopen(opened.fd, "r");
    if (file == nullptr) {
        int error = errno;
        close(opened.fd);
        return "cannot read the script " + quoteText(path) + ": " + std::strerror(error);
    }
    return "";
}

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
    Options options;
    std::string problem = readOptions(argc, argv, options);
    if (!problem.empty()) {
        return usage(problem);
    }

    if (options.help) {
        std::printf("%s%s", USAGE, HELP);
        finishOutput(TOOL);
        return 0;
    }

    Script script;
    if (options.haveScript) {
        std::FILE* file = nullptr;
        bool inputClosed = (closedAtStart & (uint32_t{1} << STDIN_FILENO)) != 0;
        std::string why = openScript(options.scriptPath, inputClosed, file);
        if (!why.empty()) {
            return usage(why);
        }
        std::string error;
        bool ok = readScript(file, script, error);
        if (file != stdin) {
            std::fclose(file);
        }
        if (!ok) {
            return usage(quoteText(options.scriptPath) + ": " + error);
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
