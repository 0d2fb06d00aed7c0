// SDL video, sprite-sheet loading, drawing and captions: the game's only pixel and window code.
#include "render/render.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads exactly `count` bytes from the start of an open file.
bool readHeader(int file, Uint8* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = read(file, bytes + done, count - done);
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Deliberate: a BMP whose header claims more pixels than the file holds cannot load, but some
// SDL 1.2 libraries first allocate the whole claimed picture (gigabytes for a corrupt header)
// and only then find the data missing. Such a file is refused before the loader sees it.
// Anything else, a well-formed sheet or one too garbled to read, is left to the loader.
// The file is read with plain POSIX calls, which every SDL 1.2 here serves alike: the browser's
// SDL hands out file streams that cannot be read from.
bool claimsMoreThanItHolds(const char* path) {
    constexpr size_t HEADER_BYTES = 34;
    Uint8 header[HEADER_BYTES];
    int file = open(path, O_RDONLY);
    if (file < 0) {
        return false; // the loader says why it cannot open it
    }
    struct stat status {};
    bool haveHeader = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                      readHeader(file, header, HEADER_BYTES);
    close(file);
    if (!haveHeader || header[0] != 'B' || header[1] != 'M' || littleEndian(header + 14, 4) < 40) {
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
    if (rowBytes * rows <= int64_t{status.st_size} - dataOffset) {
        return false;
    }
    SDL_SetError("the BMP header claims %dx%d pixels, more than the file holds",
                 static_cast<int>(width), static_cast<int>(rows));
    return true;
}

// SDL 1.2 hands the caption out as char*, the browser's SDL as const char*: either will do.
template <typename Text> const char* captionFrom(void (*getCaption)(Text**, Text**)) {
    Text* title = nullptr;
    Text* icon = nullptr;
    getCaption(&title, &icon);
    return title != nullptr ? title : "";
}

} // namespace

SDL_Surface* openScreen() {
    return SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_DOUBLEBUF);
}

SDL_Surface* loadImage(const char* path) {
    if (claimsMoreThanItHolds(path)) {
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    // The loader would reject a missing stream too, but some SDL 1.2 libraries then replace
    // the reason the file could not be opened with one of their own.
    if (stream == nullptr) {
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
    return captionFrom(SDL_WM_GetCaption);
}
