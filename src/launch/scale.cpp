// The window scale the installed command picks from what it learned of the screen.
#include "launch/scale.h"

#include <algorithm>

namespace {

// The overlap of two areas, empty where they do not meet. The sums are taken in 64 bits, as any
// client may set a work area to any 32-bit numbers.
Area overlap(const Area& a, const Area& b) {
    int64_t left = std::max<int64_t>(a.x, b.x);
    int64_t top = std::max<int64_t>(a.y, b.y);
    int64_t right = std::min<int64_t>(int64_t{a.x} + a.w, int64_t{b.x} + b.w);
    int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.h, int64_t{b.y} + b.h);
    if (right <= left || bottom <= top) {
        return Area{0, 0, 0, 0};
    }
    return Area{static_cast<int32_t>(left), static_cast<int32_t>(top),
                static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

// How many times the window, with its frame and title bar, fits across and down the room: the
// lesser of the two.
int32_t wholeFit(const Area& room) {
    int32_t across = (room.w - FRAME_ROOM_W) / GAME_WINDOW_W;
    int32_t down = (room.h - FRAME_ROOM_H) / GAME_WINDOW_H;
    return std::min(across, down);
}

} // namespace

Area roomOnDisplay(const ScreenFacts& facts, int32_t index) {
    const Area& display = facts.displays[index];
    if (facts.workAreaCount <= 0) {
        return overlap(display, facts.usable[index]);
    }
    int64_t desktop = facts.currentDesktop;
    if (desktop < 0 || desktop >= std::min(facts.workAreaCount, MAX_DESKTOPS)) {
        desktop = 0;
    }
    return overlap(display, facts.workAreas[desktop]);
}

int32_t chooseScale(const ScreenFacts& facts) {
    int32_t scale = MAX_SCALE;
    bool measured = false;
    int32_t count = std::min(facts.displayCount, MAX_DISPLAYS);
    for (int32_t i = 0; i < count; ++i) {
        Area room = roomOnDisplay(facts, i);
        // A display the work area leaves no room on is not one the window opens on.
        if (room.w == 0 || room.h == 0) {
            continue;
        }
        scale = std::min(scale, wholeFit(room));
        measured = true;
    }
    // A screen too small for even the game's own size, or one with no room learned at all, still
    // gets that size: the window manager does what it can with it.
    return measured ? std::max(scale, 1) : 1;
}
