// The window icon: the player's craft at twice its size, compiled into the game.
#pragma once

#include <cstdint>

constexpr int32_t ICON_SIZE = 32;
// Row by row, one 0xAARRGGBB word a pixel; alpha is 0 where the craft is not. Drawn by
// makesprites from the sprite sheet's text source into the build folder.
extern const uint32_t ICON_PIXELS[ICON_SIZE * ICON_SIZE];
