// SDL video, sprite-sheet loading, drawing and captions: the game's only pixel and window code.
#include "render/render.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "render/icon.h"
#include "render/sheet_guard.h"

namespace {

constexpr int32_t TITLE_X = (SCREEN_W - SPRITE_SIZE) / 2;
// How much of the craft a ghost keeps, of 255: enough to follow, never taken for the player.
constexpr Uint8 GHOST_ALPHA = 96;
// The mark where a ghost crashed: a cross of two bars, this long and this thick, in a red that
// stands out from the white passage and the walls alike.
constexpr int32_t MARK_LENGTH = 8;
constexpr int32_t MARK_THICKNESS = 2;
constexpr Uint8 MARK_RGB[3] = {208, 48, 48};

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

// The surface the frames draw on: none when the frames are not drawn.
SDL_Surface* canvas(const GameState& state) {
    return state.drawing ? state.screen : nullptr;
}

// Decodes the sheet, once the guard has let it through; null, with SDL's error text set,
// when it cannot be had.
SDL_Surface* decodeSheet(const char* path) {
    // The loader decodes the very bytes the guard judged: the file is opened and read once, so
    // a file swapped for another meanwhile is never decoded unjudged. The bytes go when this
    // returns, as the picture is a copy of its own.
    std::vector<uint8_t> bytes;
    if (!readSheetFile(path, bytes)) {
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The loader would reject a missing stream too, but some SDL 1.2 libraries then replace
    // the reason with one of their own.
    if (stream == nullptr) {
        return nullptr;
    }
    return SDL_LoadBMP_RW(stream, 1);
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
    setWindowIcon();
    SDL_Surface* screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_DOUBLEBUF);
    // SDL sets up its own handler while it starts; ours must come after it to be the one used.
    if (screen != nullptr) {
        watchDisplay();
    }
    return screen;
}

void setWindowIcon() {
    // The classic library hands the icon straight to its video driver, so it needs one.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_Surface* icon = SDL_CreateRGBSurface(SDL_SWSURFACE, ICON_SIZE, ICON_SIZE, 32, 0x00FF0000,
                                             0x0000FF00, 0x000000FF, 0xFF000000);
    if (icon == nullptr) {
        return;
    }
    // The window system takes the icon's outline as a bit mask, a byte for eight pixels.
    static_assert(ICON_SIZE % 8 == 0, "mask rows are whole bytes");
    Uint8 mask[ICON_SIZE * ICON_SIZE / 8] = {};
    for (int32_t y = 0; y < ICON_SIZE; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(icon->pixels) + y * icon->pitch);
        for (int32_t x = 0; x < ICON_SIZE; ++x) {
            uint32_t pixel = ICON_PIXELS[y * ICON_SIZE + x];
            row[x] = pixel;
            if ((pixel >> 24) != 0) {
                mask[(y * ICON_SIZE + x) / 8] |= static_cast<Uint8>(0x80u >> (x % 8));
            }
        }
    }
    // Both libraries keep a copy of their own, so the surface can go at once.
    SDL_WM_SetIcon(icon, mask);
    SDL_FreeSurface(icon);
}

SDL_Surface* loadImage(const char* path) {
    SDL_Surface* loaded = decodeSheet(path);
    if (loaded == nullptr) {
        return nullptr;
    }
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}

void loadImages(GameState& state) {
    // Deliberate: the sheet is decoded once and each image is its own converted copy of that
    // one picture, where loading each image from the file would decode it three times.
    SDL_Surface* sheet = decodeSheet(SPRITE_SHEET);
    if (sheet != nullptr) {
        state.playerImage = SDL_DisplayFormat(sheet);
        state.wallImage = SDL_DisplayFormat(sheet);
        state.titleImage = SDL_DisplayFormat(sheet);
        state.ghostImage = SDL_DisplayFormat(sheet);
        if (state.ghostImage != nullptr) {
            SDL_SetAlpha(state.ghostImage, SDL_SRCALPHA, GHOST_ALPHA);
        }
        SDL_FreeSurface(sheet);
    }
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
    SDL_FreeSurface(state.ghostImage);
    state.ghostImage = nullptr;
    state.playerImage = nullptr;
    state.titleImage = nullptr;
    state.wallImage = nullptr;
}

void clearScreen(GameState& state) {
    SDL_Surface* screen = canvas(state);
    if (screen == nullptr) {
        return;
    }
    SDL_FillRect(screen, &screen->clip_rect, SDL_MapRGB(screen->format, 255, 255, 255));
}

void drawTitle(GameState& state) {
    blit(state.titleImage, TITLE_SRC, canvas(state), TITLE_X, 0);
}

void drawPlayer(GameState& state, const Player& player) {
    blit(state.playerImage, PLAYER_SRC, canvas(state), player.x, player.y);
}

void drawColumns(GameState& state) {
    SDL_Surface* screen = canvas(state);
    if (screen == nullptr) {
        return;
    }
    for (const Column& column : state.columns) {
        blit(state.wallImage, WALL_SRC, screen, column.x, column.y - column.gap / 2);
        blit(state.wallImage, WALL_SRC, screen, column.x, column.y + column.gap / 2 + WALL_HEIGHT);
    }
}

void presentFrame(GameState& state) {
    SDL_Surface* screen = canvas(state);
    if (screen != nullptr) {
        SDL_Flip(screen);
    }
}

void drawGhost(GameState& state) {
    SDL_Surface* screen = canvas(state);
    const GhostView& ghost = state.ghost;
    if (screen == nullptr || ghost.shown == 0) {
        return;
    }
    if (ghost.crashed == 0) {
        blit(state.ghostImage, PLAYER_SRC, screen, ghost.x, ghost.y);
        return;
    }
    // The cross is centred on where the craft's centre was when it crashed.
    int32_t centreX = ghost.x + SPRITE_SIZE / 2;
    int32_t centreY = ghost.y + SPRITE_SIZE / 2;
    Uint32 colour = SDL_MapRGB(screen->format, MARK_RGB[0], MARK_RGB[1], MARK_RGB[2]);
    SDL_Rect across = at(centreX - MARK_LENGTH / 2, centreY - MARK_THICKNESS / 2);
    across.w = MARK_LENGTH;
    across.h = MARK_THICKNESS;
    SDL_FillRect(screen, &across, colour);
    SDL_Rect down = at(centreX - MARK_THICKNESS / 2, centreY - MARK_LENGTH / 2);
    down.w = MARK_THICKNESS;
    down.h = MARK_LENGTH;
    SDL_FillRect(screen, &down, colour);
}

void setCaption(const GameState& state, const char* captionFormat, int32_t number) {
    if (state.detached == 0) {
        setCaption(captionFormat, number);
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
