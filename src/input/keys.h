// The game's keys: the four arrows, its only controls, in the one table that every part reads
// (the player's velocity, the keyboard's bookkeeping, the desktop's watch on SDL's key table,
// the links' and the scripts' names for them, the page's key codes), and a key's press or
// release as SDL queues it.
#pragma once

#include <SDL.h>

#include <cstdint>

struct Arrow {
    SDLKey key;          // SDL's code for the key
    const char* name;    // the scripts' name for it
    int32_t pageKeyCode; // the browser's keyCode for it, as the page sends it to the game
    int32_t across;      // which way a press steers: -1 left, 1 right, 0 neither
    int32_t down;        // -1 up, 1 down (y grows downwards), 0 neither
};

constexpr int32_t ARROW_COUNT = 4;
// The order is part of the link format, which numbers the arrows so, and the order in which the
// keys held into a game are counted: up first.
constexpr Arrow ARROWS[ARROW_COUNT] = {
    {SDLK_UP, "up", 38, 0, -1},
    {SDLK_DOWN, "down", 40, 0, 1},
    {SDLK_RIGHT, "right", 39, 1, 0},
    {SDLK_LEFT, "left", 37, -1, 0},
};

// The place of `key` in ARROWS, or -1 for any other key.
constexpr int32_t arrowIndex(SDLKey key) {
    for (int32_t i = 0; i < ARROW_COUNT; ++i) {
        if (ARROWS[i].key == key) {
            return i;
        }
    }
    return -1;
}

// The bit of ARROWS[index] in every set of arrows the game keeps, one bit each: the keys down,
// the presses counted into a game, the keys in SDL's table.
constexpr uint8_t arrowBit(int32_t index) {
    return static_cast<uint8_t>(1u << index);
}

// `arrows` with the bit of ARROWS[index] set, or cleared.
constexpr uint8_t withArrowBit(uint8_t arrows, int32_t index, bool set) {
    return static_cast<uint8_t>(set ? arrows | arrowBit(index) : arrows & ~arrowBit(index));
}

// SDL's event type codes: a byte in SDL 1.2, a wider word in the browser's SDL.
using EventType = decltype(SDL_Event::type);
// A press (SDL_KEYDOWN) or release (SDL_KEYUP) of `key`, as SDL would queue it.
SDL_Event keyEvent(EventType type, SDLKey key);
