// The tools' start-up on SDL's dummy drivers.
#include "headless.h"

#include <cstdlib>

#include "game/game.h"

// Puts the driver names in the environment before the game's start-up, because SDL reads them as
// it initialises.
void useDummyDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

int startHeadless(GameState& state, Player& player, int64_t seed) {
    useDummyDrivers();
    state = GameState{};
    player = Player{};
    // Keeps the low 32 bits: 4294967295 and -1 both give -1.
    return startUp(state, player, static_cast<int32_t>(static_cast<uint32_t>(seed)));
}
