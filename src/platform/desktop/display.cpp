// The desktop's display: the video driver asked of SDL, and Xlib's handlers for a lost display.
#include "platform/platform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Xlib's I/O and protocol error handlers, with the display and the error left opaque: the
// game never looks into them.
using DisplayLostHandler = int (*)(void* display);
using SetDisplayLostHandler = DisplayLostHandler (*)(DisplayLostHandler handler);
using RequestFailedHandler = int (*)(void* display, void* error);
using SetRequestFailedHandler = RequestFailedHandler (*)(RequestFailedHandler handler);

bool isUnset(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || value[0] == '\0';
}

// Deliberate: a lost display ends the game at once, with one line and status 1. Xlib's own
// handlers call exit(), whose atexit handlers would shut SDL down over the dead connection, and
// SDL 2's video shutdown then waits forever for a reply that cannot come.
[[noreturn]] void leaveForLostDisplay() {
    std::fputs("gandrel: lost the connection to the display\n", stderr);
    _exit(1);
}

int leaveOnLostDisplay(void* display) {
    (void)display;
    leaveForLostDisplay();
}

// Deliberate: a request the display refuses ends the game too. When the server drops the
// game's connection (xkill, a window manager's force-quit) it frees the window first, so a
// request in flight can fail before the connection is seen to close. SDL sets handlers of its
// own around the few requests it expects to fail, and puts this one back after them.
int leaveOnRefusedRequest(void* display, void* error) {
    (void)display;
    (void)error;
    leaveForLostDisplay();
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

// Takes over Xlib's error handlers, when the video driver has loaded Xlib. The library is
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
    auto setErrorHandler =
        reinterpret_cast<SetRequestFailedHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (setErrorHandler != nullptr) {
        setErrorHandler(leaveOnRefusedRequest);
    }
    dlclose(xlib);
}
