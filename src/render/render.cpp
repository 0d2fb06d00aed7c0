// SDL video, sprite-sheet loading, drawing and captions: the game's only pixel and window code.
#include "render/render.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t CAPTION_SIZE = 64;
constexpr int32_t TITLE_X = (SCREEN_W - SPRITE_SIZE) / 2;

// SDL rectangles hold 16-bit positions; every position the game draws at fits.
SDL_Rect at(int32_t x, int32_t y) {
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(x);
    rect.y = static_cast<Sint16>(y);
    rect.w = 0;
    rect.h = 0;
    return rect;
}

// A blit writes its clipped result back into both rectangles, so each blit gets fresh copies.
void blit(SDL_Surface* image, const SDL_Rect& region, SDL_Surface* screen, int32_t x, int32_t y) {
    if (image == nullptr || screen == nullptr) {
        return;
    }
    SDL_Rect source = region;
    SDL_Rect target = at(x, y);
    SDL_UpperBlit(image, &source, screen, &target);
}

uint32_t littleEndian(const Uint8* bytes, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Deliberate: a BMP whose header claims more pixels than the file holds cannot load, but some
// SDL 1.2 libraries first allocate the whole claimed picture (gigabytes for a corrupt header)
// and only then find the data missing. Such a file is refused before the loader sees it.
// Anything else, a well-formed sheet or one too garbled to read, is left to the loader.
bool claimsMoreThanItHolds(SDL_RWops* stream) {
    constexpr int HEADER_BYTES = 34;
    Uint8 header[HEADER_BYTES];
    int start = SDL_RWtell(stream);
    int end = SDL_RWseek(stream, 0, RW_SEEK_END);
    SDL_RWseek(stream, start, RW_SEEK_SET);
    bool read = SDL_RWread(stream, header, HEADER_BYTES, 1) == 1;
    SDL_RWseek(stream, start, RW_SEEK_SET);
    if (!read || header[0] != 'B' || header[1] != 'M' || littleEndian(header + 14, 4) < 40) {
        return false;
    }
    uint32_t compression = littleEndian(header + 30, 4);
    if (compression != 0 && compression != 3) {
        return false; // compressed data has no fixed size
    }
    int64_t width = static_cast<int32_t>(littleEndian(header + 18, 4));
    int64_t height = static_cast<int32_t>(littleEndian(header + 22, 4));
    int64_t bitsPerPixel = littleEndian(header + 28, 2);
    int64_t dataOffset = littleEndian(header + 10, 4);
    if (width <= 0 || height == 0 || bitsPerPixel == 0) {
        return false; // the loader has its own words for these
    }
    int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    int64_t rows = height < 0 ? -height : height;
    if (rowBytes * rows <= int64_t{end} - dataOffset) {
        return false;
    }
    SDL_SetError("the BMP header claims %dx%d pixels, more than the file holds",
                 static_cast<int>(width), static_cast<int>(rows));
    return true;
}

// Xlib's I/O error handler, with the display left opaque: the game never looks into it.
using DisplayLostHandler = int (*)(void* display);
using SetDisplayLostHandler = DisplayLostHandler (*)(DisplayLostHandler handler);

bool isUnset(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || value[0] == '\0';
}

// Deliberate: a lost display ends the game at once, with one line and status 1. Xlib's own
// handler calls exit(), whose atexit handlers would shut SDL down over the dead connection, and
// SDL 2's video shutdown then waits forever for a reply that cannot come.
int leaveOnLostDisplay(void* display) {
    (void)display;
    std::fputs("gandrel: lost the connection to the display\n", stderr);
    _exit(1);
}

// Takes over Xlib's I/O error handler, when the video driver has loaded Xlib. The library is
// found at run time, so that the game needs no X11 of its own to build or to run without one.
void watchDisplay() {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    auto setHandler = reinterpret_cast<SetDisplayLostHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (setHandler != nullptr) {
        setHandler(leaveOnLostDisplay);
        // Deliberate: a write to a connection the server has dropped raises SIGPIPE, which
        // would end the game silently before Xlib could report the lost display.
        std::signal(SIGPIPE, SIG_IGN);
    }
    dlclose(xlib);
}

} // namespace

void chooseVideoDriver() {
    // Deliberate: with no display named and no driver asked for, the classic SDL 1.2 falls back
    // to drawing ASCII art into the terminal and the compatibility layer to running with no
    // window at all. Asking for X11 makes start-up fail with SDL's own reason instead. A driver
    // the player names in SDL_VIDEODRIVER, a text one included, is left alone.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && isUnset("DISPLAY") &&
        isUnset("WAYLAND_DISPLAY")) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
}

SDL_Surface* openScreen() {
    SDL_Surface* screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_DOUBLEBUF);
    // SDL sets up its own handler while it starts; ours must come after it to be the one used.
    if (screen != nullptr) {
        watchDisplay();
    }
    return screen;
}

SDL_Surface* loadImage(const char* path) {
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    // The loader would reject a missing stream too, but some SDL 1.2 libraries then replace
    // the reason the file could not be opened with one of their own.
    if (stream == nullptr) {
        return nullptr;
    }
    if (claimsMoreThanItHolds(stream)) {
        SDL_RWclose(stream);
        return nullptr;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (loaded == nullptr) {
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

void loadImages(GameState& state) {
    state.playerImage = loadImage(SPRITE_SHEET);
    state.wallImage = loadImage(SPRITE_SHEET);
    state.titleImage = loadImage(SPRITE_SHEET);
    // A missing sheet still gives a playable game, but the player deserves to know why the
    // screen is blank: one line, not one per image.
    if (state.playerImage == nullptr || state.wallImage == nullptr || state.titleImage == nullptr) {
        std::fprintf(stderr, "gandrel: cannot load %s: %s\n", SPRITE_SHEET, SDL_GetError());
    }
}

void freeImages(GameState& state) {
    SDL_FreeSurface(state.playerImage);
    SDL_FreeSurface(state.titleImage);
    SDL_FreeSurface(state.wallImage);
    state.playerImage = nullptr;
    state.titleImage = nullptr;
    state.wallImage = nullptr;
}

void clearScreen(GameState& state) {
    SDL_Surface* screen = state.screen;
    if (screen == nullptr) {
        return;
    }
    SDL_FillRect(screen, &screen->clip_rect, SDL_MapRGB(screen->format, 255, 255, 255));
}

void drawTitle(GameState& state) {
    blit(state.titleImage, TITLE_SRC, state.screen, TITLE_X, 0);
}

void drawPlayer(GameState& state, const Player& player) {
    blit(state.playerImage, PLAYER_SRC, state.screen, player.x, player.y);
}

void drawColumns(GameState& state) {
    for (const Column& column : state.columns) {
        blit(state.wallImage, WALL_SRC, state.screen, column.x, column.y - column.gap / 2);
        blit(state.wallImage, WALL_SRC, state.screen, column.x,
             column.y + column.gap / 2 + SCREEN_H);
    }
}

void presentFrame(GameState& state) {
    if (state.screen != nullptr) {
        SDL_Flip(state.screen);
    }
}

void setCaption(const char* captionFormat, int32_t number) {
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, captionFormat, number);
    SDL_WM_SetCaption(text, nullptr);
}

void setFixedCaption(const char* caption) {
    SDL_WM_SetCaption(caption, nullptr);
}

const char* currentCaption() {
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    return title != nullptr ? title : "";
}
