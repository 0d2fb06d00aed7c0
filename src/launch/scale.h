// What the installed command needs to know of the screen before it starts the game, and the
// window scale it picks from that: plain records and one pure function, so that the choice can
// be tested on any screen, monitors and work areas without a display.
#pragma once

#include <cstdint>

// The game's own window, which the compatibility layer scales by a whole number.
constexpr int32_t GAME_WINDOW_W = 320;
constexpr int32_t GAME_WINDOW_H = 240;
// Room left around the window for a window manager's frame of up to 8 pixels a side and a
// title bar of up to 56.
constexpr int32_t FRAME_ROOM_W = 16;
constexpr int32_t FRAME_ROOM_H = 64;
// No window may be wider than SDL 2 and the X server take (16384 pixels).
constexpr int32_t MAX_WINDOW_SIDE = 16384;
constexpr int32_t MAX_SCALE = MAX_WINDOW_SIDE / GAME_WINDOW_W;
// SDL 2 draws nothing below 15 bits a pixel ("Couldn't find matching render driver").
constexpr int32_t MIN_LAYER_DEPTH = 15;

constexpr int32_t MAX_DISPLAYS = 16;
constexpr int32_t MAX_DESKTOPS = 64;

struct Area {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

struct ScreenFacts {
    // Each display (monitor) SDL 2 knows: its bounds, and what SDL 2 says is usable of it.
    int32_t displayCount;
    Area displays[MAX_DISPLAYS];
    Area usable[MAX_DISPLAYS];
    // The window manager's work area of each desktop (the screen less its panels), in the X
    // server's root window, and the desktop in view; no work areas where there are none (no
    // window manager, or Wayland). A desktop index out of the list's range is possible, as any
    // client may set either.
    int32_t workAreaCount;
    Area workAreas[MAX_DESKTOPS];
    int64_t currentDesktop;
    // The fewest bits a pixel among the displays.
    int32_t depth;
};

// The largest whole scale at which the game's window, with its frame and title bar, fits the
// room the desktop leaves on every display, so that it fits on whichever the window opens:
// at least 1, at most MAX_SCALE.
int32_t chooseScale(const ScreenFacts& facts);
// The room the desktop leaves on display `index`: its bounds within the work area of the
// desktop in view (the first desktop's, where that index is out of range), or within what SDL 2
// says is usable where there is no work area. Empty (w or h 0) where they do not meet.
Area roomOnDisplay(const ScreenFacts& facts, int32_t index);
