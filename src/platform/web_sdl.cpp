// The SDL 1.2 calls that the browser's SDL lacks or leaves empty, for every program of the
// browser build. The desktop's SDL has them all; this file is built only for the browser.
#include <SDL.h>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t ERROR_SIZE = 256;
char errorText[ERROR_SIZE] = "";

} // namespace

// The browser's SDL has no SDL_DisplayFormat. Its every surface already holds 32-bit pixels in
// the screen's own layout, so a plain copy is the converted image.
extern "C" SDL_Surface* SDL_DisplayFormat(SDL_Surface* surface) {
    return SDL_ConvertSurface(surface, SDL_GetVideoSurface()->format, SDL_SWSURFACE);
}

// The browser's SDL forgets every error it is told, so the sheet guard's reason for refusing a
// sheet would never reach the player. These keep it, as the desktop's SDL does.
extern "C" void SDL_SetError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(errorText, sizeof errorText, format, arguments);
    va_end(arguments);
}

extern "C" const char* SDL_GetError() {
    return errorText[0] != '\0' ? errorText : "the browser's SDL gives no reason";
}

// The browser's SDL has nothing to shut down, and says so on standard output, where the trace
// tool's lines go. There is nothing to do, so nothing is said.
extern "C" void SDL_Quit() {}
