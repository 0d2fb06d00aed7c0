// The desktop's display: the video driver asked of SDL, Xlib's handlers for a lost display, and
// the waits between frames on the display's connection, and for a script's bytes.
#include "platform/platform.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/desktop/driver_choice.h"
#include "platform/desktop/wake.h"

namespace {

// Xlib's I/O and protocol error handlers, with the display left opaque: the game never looks
// into it.
using DisplayLostHandler = int (*)(void* display);
using SetDisplayLostHandler = DisplayLostHandler (*)(DisplayLostHandler handler);
using RequestFailedHandler = int (*)(void* display, void* error);
using SetRequestFailedHandler = RequestFailedHandler (*)(RequestFailedHandler handler);

// The start of Xlib's XErrorEvent, which is all the game reads of a refused request.
struct RefusedRequest {
    int type;
    void* display;
    unsigned long resource;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};
// The X protocol's codes for a window, or any drawable, that does not exist (or no longer does).
constexpr unsigned char BAD_WINDOW = 3;
constexpr unsigned char BAD_DRAWABLE = 9;

// The handler the video driver had set for refused requests, which the game's hands on to.
RequestFailedHandler driversHandler = nullptr;

// The descriptor of the X connection SDL takes its events from, or -1 where SDL does not tell
// one (another video driver, or no window yet).
int displayConnection = -1;

// Learns the connection from SDL: both SDL 1.2 libraries tell it for their X11 driver. Xlib's
// ConnectionNumber reads it from the display's own record, with no call into Xlib.
int connectionOfDisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return -1;
    }
    return ConnectionNumber(info.info.x11.display);
}

// A length of time as the system's waits take it.
timespec spanOf(int64_t nanoseconds) {
    timespec span{};
    span.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    span.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return span;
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

// Deliberate: a request refused because the game's window is gone ends the game too. When the
// server drops the game's connection (xkill, a window manager's force-quit) it frees the window
// first, and the classic library draws through a second connection, so a drawing request can
// fail before the connection is seen to close. Xlib's own handler would print five lines and
// exit(), with the same wait as above. Every other refusal goes to the handler the video driver
// set, which keeps it for the whole run: the classic library's lets through the errors it
// expects of the video-mode and DGA extensions and hands the rest to Xlib's, as it always has.
// SDL sets handlers of its own around the few requests it expects to fail, and puts this one
// back after them.
int leaveOnRefusedRequest(void* display, void* error) {
    unsigned char code = static_cast<const RefusedRequest*>(error)->errorCode;
    if (code == BAD_WINDOW || code == BAD_DRAWABLE || driversHandler == nullptr) {
        leaveForLostDisplay();
    }
    return driversHandler(display, error);
}

} // namespace

void chooseVideoDriver() {
    // Deliberate: a driver the player names in SDL_VIDEODRIVER, a text one included, is used;
    // otherwise the game asks for the display it is told of. Left to choose, the classic SDL 1.2
    // falls back to drawing ASCII art into the terminal and the compatibility layer to running
    // with no window at all, whenever the display cannot be had: none is named, or DISPLAY names
    // one that is not there (a stopped server, a shell that outlived its X session). Asked for
    // by name, the driver fails and start-up reports SDL's reason. Only WAYLAND_DISPLAY named:
    // the compatibility layer opens a Wayland window, and the classic library, which has no
    // Wayland driver, fails with its reason the same way. An empty SDL_VIDEODRIVER names no
    // driver, and counts as unset.
    const char* driver = videoDriverToAsk();
    if (driver != nullptr) {
        setenv("SDL_VIDEODRIVER", driver, 1);
    }
}

void stopUnusedSubsystems() {
    // Deliberate: SDL_INIT_EVERYTHING starts SDL 1.2's timer, a thread that wakes every
    // millisecond for timers the game never sets (its frames are paced on the monotonic
    // clock); it would make nine in ten of the game's wake-ups.
    SDL_QuitSubSystem(SDL_INIT_TIMER);
}

// Takes over Xlib's error handlers, when the video driver has loaded Xlib. The library is
// found at run time, so that the game needs no X11 of its own to build or to run without one.
void watchDisplay() {
    displayConnection = connectionOfDisplay();
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    auto setHandler = reinterpret_cast<SetDisplayLostHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (setHandler != nullptr) {
        // A write to a connection the server has dropped fails rather than raising SIGPIPE,
        // which prepareProcess ignores, so that this handler is always the one to report it.
        setHandler(leaveOnLostDisplay);
    }
    auto setErrorHandler =
        reinterpret_cast<SetRequestFailedHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (setErrorHandler != nullptr) {
        RequestFailedHandler previous = setErrorHandler(leaveOnRefusedRequest);
        // Watched twice (tests and tools start up many times), the driver's is still the one.
        if (previous != leaveOnRefusedRequest) {
            driversHandler = previous;
        }
    }
    dlclose(xlib);
}

// Deliberate: between frames the game sleeps on the display's connection, not in steps of
// BUFFER_WAKE_NS: it wakes when the display has something to say, and its frames are not
// otherwise disturbed. SDL reads everything the connection brings in each time its queue is
// emptied (bufferEvents), so the connection is quiet again until new input comes.
//
// Deliberate: the wait is for a length of time, not until a moment on the monotonic clock. A
// clock read that went back (the monotonic clock can be made to, as libfaketime does) then
// cannot stretch a wait; paceFrame reads the clock again at every wake and never asks for more
// than a frame. And it watches the wake-up pipe beside the connection, so that a close or a
// stop noted at any moment ends it at once.
bool waitForInput(int64_t nanoseconds) {
    if (nanoseconds <= 0) {
        return false;
    }
    pollfd watched[2] = {};
    nfds_t count = 0;
    int wake = wakeDescriptor();
    if (wake >= 0) {
        watched[count].fd = wake;
        watched[count++].events = POLLIN;
    }
    if (displayConnection >= 0) {
        watched[count].fd = displayConnection;
        watched[count++].events = POLLIN;
    }
    timespec timeout = spanOf(nanoseconds);
    // Input, a signal (EINTR), a wake-up or a connection in trouble all end the wait: SDL's
    // queue is then emptied, and a lost connection is reported there.
    int woken = ppoll(watched, count, &timeout, nullptr);
    if (wake >= 0 && (watched[0].revents & POLLIN) != 0) {
        emptyWakePipe();
    }
    return woken != 0;
}

bool waitToRead(int fd, int64_t nanoseconds) {
    pollfd watched[2] = {};
    watched[0].fd = fd;
    watched[0].events = POLLIN;
    nfds_t count = 1;
    int wake = wakeDescriptor();
    if (wake >= 0) {
        watched[count].fd = wake;
        watched[count++].events = POLLIN;
    }
    timespec timeout = spanOf(nanoseconds);
    int woken = ppoll(watched, count, &timeout, nullptr);
    // The wake-up is taken out, as the frame's wait takes it, so that the next wait sleeps
    // again: the close or the stop it told of is noted for the caller to look at.
    if (count > 1 && (watched[1].revents & POLLIN) != 0) {
        emptyWakePipe();
    }
    // The end of a pipe, or trouble on it, is for the read to tell.
    return woken > 0 && watched[0].revents != 0;
}

bool inputWakesWaits() {
    return displayConnection >= 0;
}
