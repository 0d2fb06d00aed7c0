// Test seam, preloaded into the game: every video mode is refused, as by a display that
// cannot give one.
#include <SDL.h>

extern "C" SDL_Surface* SDL_SetVideoMode(int, int, int, Uint32) {
    SDL_SetError("no mode for this test");
    return nullptr;
}
