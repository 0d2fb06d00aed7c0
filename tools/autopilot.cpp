// The tools' pilot: aims the craft at the middle of the passages it is about to meet.
#include "autopilot.h"

#include <algorithm>

#include "geometry/geometry.h"
#include "input/keys.h"
#include "tunnel/tunnel.h"

namespace {

void setKey(bool want, bool& held, SDLKey key, SDL_Event events[], int& count) {
    if (want != held) {
        events[count++] = keyEvent(want ? SDL_KEYDOWN : SDL_KEYUP, key);
        held = want;
    }
}

struct Band {
    int32_t low;
    int32_t high;
};

// The rows the craft's top may take on the k-th frame from now (k from 1) to meet no wall:
// every column then tested, at the x it will have by then, leaves this band open.
Band safeBand(const GameState& state, const Player& player, int32_t k) {
    Band band{0, SCREEN_H - SPRITE_SIZE};
    for (const Column& column : state.columns) {
        if (!columnMeetsPlayer(column.x - SCROLL_STEP * (k - 1), player.x)) {
            continue;
        }
        SafeRows rows = safeRows(column);
        band.low = std::max(band.low, rows.first);
        band.high = std::min(band.high, rows.last);
    }
    return band;
}

// The band for the next frame from which every later band, up to a few frames ahead, can
// still be reached at the craft's speed of about 4 rows a frame.
Band reachableBand(const GameState& state, const Player& player) {
    constexpr int32_t LOOK_AHEAD = 24;
    constexpr int32_t SPEED = 4;
    Band band = safeBand(state, player, LOOK_AHEAD);
    for (int32_t k = LOOK_AHEAD - 1; k >= 1; --k) {
        Band here = safeBand(state, player, k);
        Band reach{band.low - SPEED, band.high + SPEED};
        Band both{std::max(here.low, reach.low), std::min(here.high, reach.high)};
        band = both.low <= both.high ? both : here;
    }
    return band;
}

} // namespace

int steer(Autopilot& pilot, const GameState& state, const Player& player,
          SDL_Event events[MAX_PILOT_EVENTS]) {
    int count = 0;
    if (state.phase != PHASE_PLAY) {
        // Let go of every key outside play, so that no key is held into the next game, which
        // would count it as pressed.
        setKey(false, pilot.upHeld, SDLK_UP, events, count);
        setKey(false, pilot.downHeld, SDLK_DOWN, events, count);
        setKey(false, pilot.rightHeld, SDLK_RIGHT, events, count);
        return count;
    }
    Band band = reachableBand(state, player);
    int32_t target = (band.low + band.high) / 2;
    int32_t slack = std::min(4, (band.high - band.low) / 2);
    // Where the craft will be next frame with no change of keys.
    int32_t ahead = player.y + player.dy + player.fall;
    setKey(ahead > target + slack, pilot.upHeld, SDLK_UP, events, count);
    setKey(ahead < target - slack, pilot.downHeld, SDLK_DOWN, events, count);
    setKey(player.x < pilot.cruiseX, pilot.rightHeld, SDLK_RIGHT, events, count);
    return count;
}
