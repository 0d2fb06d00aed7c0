// The player's controls and movement rules. No drawing here; the caption goes through render.
#include "player/player.h"

#include "render/render.h"

namespace {

struct KeyRule {
    SDLKey key;
    uint8_t bit;
    int32_t dx;
    int32_t dy;
};

// What a press adds to the velocity; the matching release takes it away again. Held keys are
// counted in this order: up, down, right, left.
constexpr KeyRule KEY_RULES[] = {
    {SDLK_UP, 1u << 0, 0, -KEY_SPEED},
    {SDLK_DOWN, 1u << 1, 0, KEY_SPEED},
    {SDLK_RIGHT, 1u << 2, KEY_SPEED, 0},
    {SDLK_LEFT, 1u << 3, -KEY_SPEED, 0},
};

const KeyRule* ruleFor(SDLKey key) {
    for (const KeyRule& rule : KEY_RULES) {
        if (rule.key == key) {
            return &rule;
        }
    }
    return nullptr;
}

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

// Deliberately lenient and a little lopsided, as the game has always been: each range
// includes the passage row next to its strip, the top range starts at the column's own y
// rather than the strip's first row, and the bottom range ends a whole gap further down.
bool touchesTop(const Column& column, int32_t y) {
    return column.y <= y && y < safeRows(column).first;
}

bool touchesBottom(const Column& column, int32_t y) {
    return safeRows(column).last < y && y <= column.y + column.gap + 2 * WALL_HEIGHT;
}

void endGame(GameState& state) {
    setCaption(CAPTION_GAME_OVER, state.score);
    state.phase = PHASE_GAME_OVER;
}

bool isKeyEvent(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
}

uint8_t withBit(uint8_t bits, uint8_t bit, bool set) {
    return static_cast<uint8_t>(set ? bits | bit : bits & ~bit);
}

// Deliberate: presses and releases only count in pairs. A release whose press was never
// counted and a second press of a key already down change nothing, so the craft never drifts
// on its own. (A key held into a game has its press counted; see countKeysDown.)
void applyKey(Player& player, const KeyRule& rule, bool down) {
    bool counted = (player.countedKeys & rule.bit) != 0;
    if (down == counted) {
        return;
    }
    player.countedKeys = withBit(player.countedKeys, rule.bit, down);
    int32_t sign = down ? 1 : -1;
    player.dx += sign * rule.dx;
    player.dy += sign * rule.dy;
    if (down && rule.key == SDLK_UP) {
        // The fall step of this very frame comes round at once: up cancels the fall.
        player.tick = FALL_STEP_FRAMES - 1;
    }
}

} // namespace

void trackKey(uint8_t& keysDown, const SDL_Event& event) {
    if (!isKeyEvent(event)) {
        return;
    }
    const KeyRule* rule = ruleFor(event.key.keysym.sym);
    if (rule != nullptr) {
        keysDown = withBit(keysDown, rule->bit, event.type == SDL_KEYDOWN);
    }
}

// Deliberate: a key held into a game steers from its first play frame. SDL gives one press
// for a held key, and it came while the title or the game over dropped keys (or in the game
// before), so it is counted now, as if it had just been pressed: an up sets tick to 9 too.
void countKeysDown(Player& player, uint8_t keysDown) {
    for (const KeyRule& rule : KEY_RULES) {
        if ((keysDown & rule.bit) != 0 && (player.countedKeys & rule.bit) == 0) {
            applyKey(player, rule, true);
        }
    }
}

// Deliberate: the window may lose the focus while a key is held and get it back with the key
// still held or let go, and not every SDL 1.2 library sends the press or release that tells
// it. SDL's key table knows, so it is trusted when the focus returns.
void takeKeyboardState(Player& player, uint8_t& keysDown, const Uint8* keyState, bool counting) {
    for (const KeyRule& rule : KEY_RULES) {
        bool down = keyState[rule.key] != 0;
        keysDown = withBit(keysDown, rule.bit, down);
        if (counting) {
            applyKey(player, rule, down);
        }
    }
}

void handleKey(Player& player, const SDL_Event& event) {
    if (!isKeyEvent(event)) {
        return;
    }
    const KeyRule* rule = ruleFor(event.key.keysym.sym);
    if (rule != nullptr) {
        applyKey(player, *rule, event.type == SDL_KEYDOWN);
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
