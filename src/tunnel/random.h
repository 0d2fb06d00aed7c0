// The tunnel's pseudo-random generator: two 32-bit words, no SDL, no game state.
#pragma once

#include <cstdint>

struct TunnelRandom {
    int32_t value;
    int32_t stir;
};

// The second word always starts from this constant, whatever the seed.
constexpr uint32_t RANDOM_STIR_START = 0xDEADBEEFu;

void seedRandom(TunnelRandom& random, int32_t seed);
int32_t nextRandom(TunnelRandom& random);
