// gandrel-pilot: flies the game with the autopilot on the dummy display and prints the
// keys it pressed as a script for gandrel-trace.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "autopilot.h"
#include "game/game.h"
#include "script.h"

int main(int argc, char** argv) {
    int64_t seed = 0;
    int64_t frames = 0;
    int64_t cruiseX = 0;
    if (argc < 3 || !parseNumber(argv[1], INT32_MIN, UINT32_MAX, seed) ||
        !parseNumber(argv[2], 1, INT32_MAX, frames) ||
        (argc > 3 && !parseNumber(argv[3], 0, 304, cruiseX))) {
        std::fprintf(stderr, "usage: gandrel-pilot SEED FRAMES [CRUISE_X]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    GameState state{};
    Player player{};
    if (startUp(state, player, static_cast<int32_t>(static_cast<uint32_t>(seed))) != 0) {
        return 1;
    }
    Autopilot pilot{false, false, false, static_cast<int32_t>(cruiseX)};
    int crashes = 0;
    for (int64_t frame = 1; frame <= frames && state.phase != PHASE_QUIT; ++frame) {
        SDL_Event events[MAX_PILOT_EVENTS];
        int count = steer(pilot, state, player, events);
        for (int i = 0; i < count; ++i) {
            std::printf("%lld %s %s\n", static_cast<long long>(frame),
                        events[i].type == SDL_KEYDOWN ? "down" : "up",
                        scriptKeyName(events[i].key.keysym.sym));
            SDL_PushEvent(&events[i]);
        }
        Phase before = state.phase;
        runFrame(state, player);
        if (before == PHASE_PLAY && state.phase == PHASE_GAME_OVER) {
            ++crashes;
            std::fprintf(stderr, "crash on frame %lld\n", static_cast<long long>(frame));
        }
    }
    std::fprintf(stderr, "%d crashes\n", crashes);
    shutDown(state);
    return 0;
}
