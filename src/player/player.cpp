// The player's controls and movement rules. No drawing here; the caption goes through render.
#include "player/player.h"

#include "input/keys.h"
#include "render/render.h"

namespace {

void stepFall(Player& player) {
    player.tick += 1;
    if (player.tick != FALL_STEP_FRAMES) {
        return;
    }
    player.tick = 0;
    if (player.dy < 0) {
        player.fall = 0;
    } else if (player.fall < MAX_FALL) {
        player.fall += 1;
    }
}

void moveHorizontally(Player& player) {
    player.x += player.dx;
    if (player.x < 0 || player.x + SPRITE_SIZE > SCREEN_W) {
        player.x -= player.dx;
    }
}

void moveVertically(Player& player) {
    player.y += player.dy + player.fall;
    if (player.y < 0 || player.y + SPRITE_SIZE > SCREEN_H) {
        // Deliberate: only the key part of the move is undone, so the fall part stays and
        // the sprite can sink a few rows past the bottom edge. The pull up below brings it
        // back; this is how the game has always felt at the floor.
        player.y -= player.dy;
        player.tick = 0;
        player.fall = 0;
    }
    if (player.y > SCREEN_H) {
        player.dy -= 1;
    }
}

void endGame(GameState& state) {
    setCaption(state, CAPTION_GAME_OVER, state.score);
    state.phase = PHASE_GAME_OVER;
}

// Deliberate: presses and releases only count in pairs. A release whose press was never
// counted and a second press of a key already down change nothing, so the craft never drifts
// on its own. (A key held into a game has its press counted; see countKeysDown.)
void applyArrow(Player& player, int32_t arrow, bool down) {
    bool counted = (player.countedKeys & arrowBit(arrow)) != 0;
    if (down == counted) {
        return;
    }
    player.countedKeys = withArrowBit(player.countedKeys, arrow, down);
    int32_t sign = down ? 1 : -1;
    player.dx += sign * ARROWS[arrow].across * KEY_SPEED;
    player.dy += sign * ARROWS[arrow].down * KEY_SPEED;
    if (down && ARROWS[arrow].key == SDLK_UP) {
        // The fall step of this very frame comes round at once: up cancels the fall.
        player.tick = FALL_STEP_FRAMES - 1;
    }
}

} // namespace

void handleKey(Player& player, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) {
        return;
    }
    int32_t arrow = arrowIndex(event.key.keysym.sym);
    if (arrow >= 0) {
        applyArrow(player, arrow, event.type == SDL_KEYDOWN);
    }
}

void updatePlayer(Player& player, GameState& state) {
    stepFall(player);
    moveHorizontally(player);
    moveVertically(player);

    for (const Column& column : state.columns) {
        if (!columnMeetsPlayer(column.x, player.x)) {
            continue;
        }
        if (touchesTop(column, player.y)) {
            player.hitTop = 1;
        }
        if (touchesBottom(column, player.y)) {
            player.hitBottom = 1;
        }
        if (player.hitTop) {
            while (touchesTop(column, player.y)) {
                player.y += 1;
            }
            player.hitTop = 0;
            endGame(state);
        }
        if (player.hitBottom) {
            while (touchesBottom(column, player.y)) {
                player.y -= 1;
            }
            player.hitBottom = 0;
            endGame(state);
        }
    }
}
