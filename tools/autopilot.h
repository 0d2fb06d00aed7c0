// A simple pilot for tools: decides each play frame's arrow keys from the game's records so
// that the craft keeps to the passages. Reads the records only; allocates nothing.
#pragma once

#include "game/state.h"

constexpr int MAX_PILOT_EVENTS = 3;

struct Autopilot {
    bool upHeld;
    bool downHeld;
    bool rightHeld;
    int32_t cruiseX; // how far right the craft flies before it holds its place
};

// Writes the key events for the coming frame into `events` and returns their number.
int steer(Autopilot& pilot, const GameState& state, const Player& player,
          SDL_Event events[MAX_PILOT_EVENTS]);
