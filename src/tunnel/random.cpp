// The tunnel's shift-and-add generator, computed in unsigned words so that wrapping is defined.
#include "tunnel/random.h"

namespace {

// Arithmetic right shift by 25 of a signed word, done without shifting a negative value:
// a negative word gives -64 to -1, as sign propagation would.
uint32_t shiftRight25(uint32_t word) {
    uint32_t shifted = word >> 25;
    if (word & 0x80000000u) {
        shifted |= 0xFFFFFF80u;
    }
    return shifted;
}

uint32_t step(uint32_t word, uint32_t addend) {
    return (shiftRight25(word) + addend) ^ (word << 7);
}

int32_t toSigned(uint32_t word) {
    return static_cast<int32_t>(word);
}

} // namespace

void seedRandom(TunnelRandom& random, int32_t seed) {
    random.value = seed;
    random.stir = toSigned(RANDOM_STIR_START);
}

int32_t nextRandom(TunnelRandom& random) {
    uint32_t value = static_cast<uint32_t>(random.value);
    uint32_t stir = static_cast<uint32_t>(random.stir);
    uint32_t newValue = step(value, stir);
    uint32_t newStir = step(stir, RANDOM_STIR_START);
    random.value = toSigned(newValue);
    random.stir = toSigned(newStir);
    return random.value;
}
