// gandrel-trace: runs the game's own start-up and frames on SDL's dummy display, with a
// given seed and scripted input and no pacing, and prints one line of state per frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "game/game.h"
#include "render/render.h"
#include "script.h"

namespace {

struct Options {
    int64_t seed = 0;
    int64_t frames = 0;
    std::string scriptPath;
};

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "gandrel-trace: %s\n"
                 "usage: gandrel-trace --seed S --frames N [--script FILE|-]\n",
                 problem.c_str());
    return 2;
}

// Returns "" when the options are good, or what is wrong with them.
std::string readOptions(int argc, char** argv, Options& options) {
    bool haveSeed = false;
    bool haveFrames = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option != "--seed" && option != "--frames" && option != "--script") {
            return "unknown option " + option;
        }
        if (i + 1 >= argc) {
            return option + " needs a value";
        }
        std::string value = argv[++i];
        if (option == "--seed") {
            // Any 32-bit value: signed, or unsigned as the clock gives it.
            if (!parseNumber(value, INT32_MIN, UINT32_MAX, options.seed)) {
                return "the seed must be a 32-bit whole number, not '" + value + "'";
            }
            haveSeed = true;
        } else if (option == "--frames") {
            if (!parseNumber(value, 1, INT32_MAX, options.frames)) {
                return "the frame count must be a whole number from 1, not '" + value + "'";
            }
            haveFrames = true;
        } else {
            options.scriptPath = value;
        }
    }
    if (!haveSeed) {
        return "--seed is missing";
    }
    if (!haveFrames) {
        return "--frames is missing";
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
    Options options;
    std::string problem = readOptions(argc, argv, options);
    if (!problem.empty()) {
        return usage(problem);
    }

    Script script;
    if (!options.scriptPath.empty()) {
        std::string error;
        bool ok = false;
        if (options.scriptPath == "-") {
            ok = readScript(std::cin, script, error);
        } else {
            std::ifstream file(options.scriptPath);
            if (!file) {
                return usage("cannot read the script " + options.scriptPath);
            }
            ok = readScript(file, script, error);
        }
        if (!ok) {
            return usage(options.scriptPath + ": " + error);
        }
    }

    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    GameState state{};
    Player player{};
    int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(options.seed));
    int status = startUp(state, player, seed);
    if (status != 0) {
        return status;
    }
    size_t next = 0;
    for (int64_t frame = 1; frame <= options.frames; ++frame) {
        next = pushFrameEvents(script, next, frame);
        runFrame(state, player);
        printFrame(frame, state, player);
        if (state.phase == PHASE_QUIT) {
            break;
        }
    }
    shutDown(state);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
