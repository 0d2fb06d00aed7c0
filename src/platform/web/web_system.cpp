// The browser's events, keys and clock. The page's SDL queue has no fixed size and no window
// close to lose, and the page never sleeps: the browser's main loop waits between frames.
#include <emscripten.h>

#include "platform/platform.h"

void watchForClose() {}

bool nextEvent(EventBuffer& buffer, SDL_Event& event) {
    (void)buffer;
    return SDL_PollEvent(&event) != 0;
}

void bufferEvents(EventBuffer& buffer) {
    (void)buffer;
}

// The browser's SDL keeps the table under its later name, indexed by its own key codes.
const Uint8* keyboardState() {
    return SDL_GetKeyboardState(nullptr);
}

// The page hands the game no key of the visitor's while a replay plays, and the browser's SDL
// takes none of its own from the page, nor the focus.
void ignoreKeyboard() {}

int64_t monotonicNow() {
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

// The page's frames are paced by the browser's main loop, which calls no sleep.
void sleepUntil(int64_t deadline) {
    (void)deadline;
}

bool waitForInput(int64_t nanoseconds) {
    (void)nanoseconds;
    return false;
}

// The page has no signals, and under node the trace tool's are node's: nothing stops it but
// its own end, and its reads of a script block as node's do.
void noteStop() {}

bool endNoted() {
    return false;
}

bool waitToRead(int fd, int64_t nanoseconds) {
    (void)fd;
    (void)nanoseconds;
    return true;
}

bool inputWakesWaits() {
    return false;
}

// The page has no descriptors or signals, and under node the trace tool's are node's.
uint32_t prepareProcess() {
    return 0;
}
