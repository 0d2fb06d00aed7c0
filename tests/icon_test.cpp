// The window icon compiled into the game: drawn from the real sheet's craft, and set safely.
#include <gtest/gtest.h>

#include <SDL.h>

#include "render/icon.h"
#include "render/render.h"
#include "support.h"

namespace {

// The icon is the sheet's 16x16 craft at twice its size, pixel for pixel, and the sheet's
// white (the screen's colour) is the icon's transparency.
TEST(WindowIcon, IsTheSheetsCraftDoubledWithWhiteTransparent) {
    SDL_Surface* loaded = SDL_LoadBMP(GANDREL_BUILD_DIR "/sprites.bmp");
    ASSERT_NE(loaded, nullptr) << SDL_GetError();
    // The file may hold 24-bit pixels; read them at 32.
    SDL_Surface* sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xFF0000,
                                              0x00FF00, 0x0000FF, 0);
    ASSERT_NE(sheet, nullptr);
    SDL_BlitSurface(loaded, nullptr, sheet, nullptr);
    SDL_FreeSurface(loaded);
    int opaque = 0;
    for (int32_t y = 0; y < ICON_SIZE; ++y) {
        for (int32_t x = 0; x < ICON_SIZE; ++x) {
            Uint32 rgb = pixelAt(sheet, x / 2, y / 2);
            uint32_t icon = ICON_PIXELS[y * ICON_SIZE + x];
            bool clear = rgb == WHITE_RGB;
            ASSERT_EQ(icon >> 24, clear ? 0u : 0xFFu) << x << "," << y;
            if (!clear) {
                ASSERT_EQ(icon & 0xFFFFFFu, rgb) << x << "," << y;
                opaque += 1;
            }
        }
    }
    EXPECT_GT(opaque, ICON_SIZE * ICON_SIZE / 8) << "the craft is there";
    SDL_FreeSurface(sheet);
}

// The classic library hands the icon to its video driver at once: without SDL's video up
// there is none, so the icon must wait rather than reach for it.
TEST(WindowIcon, IsSetOnlyOnceSdlVideoIsUp) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    setWindowIcon();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    setWindowIcon();
    EXPECT_NE(openScreen(), nullptr) << SDL_GetError();
    SDL_Quit();
}

} // namespace
