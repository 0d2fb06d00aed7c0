// The desktop's events: SDL's queue, a buffer that keeps it from filling while a frame is
// waited out, a window close taken as SDL reports it, and SDL's table of the keys down, with
// the keyboard's return from another program's grab; or, while a script steers, no keyboard.
// And F11, which makes the window fullscreen and back.
#include "platform/platform.h"

#include <dlfcn.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "input/keys.h"
#include "platform/desktop/wake.h"

namespace {

bool isQuit(const SDL_Event& event) {
    return event.type == SDL_QUIT;
}

// Set by ignoreKeyboard: a script steers, and the keyboard's own events are dropped.
bool keyboardIgnored = false;

// An event of the keyboard's own: a key, or the window's keyboard focus coming or going, after
// which the drains would read SDL's table of the keys down.
bool isKeyboards(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP ||
           (event.type == SDL_ACTIVEEVENT && (event.active.state & SDL_APPINPUTFOCUS) != 0);
}

// A window close that SDL reported to the event filter and no drain has taken yet. The classic
// library reports SIGINT and SIGTERM as a close from inside its signal handler, hence the type.
volatile std::sig_atomic_t quitNoted = 0;

// Set by the filter when F11 is pressed, for the next drain to make the window fullscreen or
// back. Noted where SDL takes the key from the window system, so that it works while a script
// steers too, and never from a script's own events.
volatile std::sig_atomic_t fullscreenAsked = 0;

// The compatibility layer's SDL 2 window, fullscreen on the desktop or back, with the picture at
// the largest whole scale centred on black. The layer's own toggle scales the picture to fill
// the screen's height, by 4.5 on a screen of 1080 rows, which blurs or doubles rows unevenly.
// False when the game is not on the layer; `done` tells whether the window changed.
bool layerFullscreen(bool& done) {
    auto layerWindow = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void* sdl2 =
        layerWindow != nullptr ? dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (sdl2 == nullptr) {
        return false;
    }
    auto windowFlags = reinterpret_cast<uint32_t (*)(void*)>(dlsym(sdl2, "SDL_GetWindowFlags"));
    auto setFullscreen =
        reinterpret_cast<int (*)(void*, uint32_t)>(dlsym(sdl2, "SDL_SetWindowFullscreen"));
    auto windowRenderer = reinterpret_cast<void* (*)(void*)>(dlsym(sdl2, "SDL_GetRenderer"));
    auto wholeScale =
        reinterpret_cast<int (*)(void*, int)>(dlsym(sdl2, "SDL_RenderSetIntegerScale"));
    void* window = layerWindow();
    void* renderer =
        window != nullptr && windowRenderer != nullptr ? windowRenderer(window) : nullptr;
    // Without a renderer the layer draws with OpenGL itself, and only its own toggle knows how.
    bool ours = renderer != nullptr && windowFlags != nullptr && setFullscreen != nullptr &&
                wholeScale != nullptr;
    if (ours) {
        constexpr uint32_t SDL2_WINDOW_FULLSCREEN = 0x00000001;
        constexpr uint32_t SDL2_WINDOW_FULLSCREEN_DESKTOP = 0x00001001;
        bool full = (windowFlags(window) & SDL2_WINDOW_FULLSCREEN) != 0;
        wholeScale(renderer, 1);
        done = setFullscreen(window, full ? 0 : SDL2_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    dlclose(sdl2);
    return ours;
}

// Makes the window fullscreen, or back: on the layer as above; otherwise as far as the library
// can (the classic library on X11 centres the picture at its own size on black, or changes the
// display's mode where the server offers a smaller one), and where it cannot, says why once.
void toggleFullscreen() {
    bool done = false;
    if (!layerFullscreen(done)) {
        SDL_Surface* screen = SDL_GetVideoSurface();
        done = screen != nullptr && SDL_WM_ToggleFullScreen(screen) != 0;
    }
    if (!done) {
        std::fprintf(stderr, "gandrel: F11: the window cannot be made fullscreen here: %s\n",
                     SDL_GetError());
    }
}

// Deliberate: a window close is taken out of SDL's stream the moment SDL produces it, before
// SDL's queue. SDL 1.2's queue holds 127 events on the classic library and 128 on the
// compatibility layer, and drops whatever comes while it is full; the compatibility layer turns
// everything one X read brought in into events at once: after a burst of input, a close at the
// end of it would be dropped and the run would never end. The drains take the close once SDL's
// queue is empty.
int noteQuit(const SDL_Event* event) {
    if (isQuit(*event)) {
        quitNoted = 1;
        // The classic library calls this inside its signal handler, where only this is safe.
        wakeWaits();
        return 0;
    }
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F11) {
        fullscreenAsked = 1;
    }
    // Events pushed onto the queue, a script's, never pass the filter on either library.
    return keyboardIgnored && isKeyboards(*event) ? 0 : 1;
}

// Takes the close the filter noted, if any, into `event`.
bool takeNotedQuit(SDL_Event& event) {
    if (quitNoted == 0) {
        return false;
    }
    quitNoted = 0;
    event = SDL_Event{};
    event.type = SDL_QUIT;
    return true;
}

// Notes a key event taken from SDL, which explains a change of that key in SDL's table.
void noteTaken(EventBuffer& buffer, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) {
        return;
    }
    int32_t arrow = arrowIndex(event.key.keysym.sym);
    if (arrow >= 0) {
        buffer.keysTaken |= arrowBit(arrow);
    }
}

// Deliberate: once SDL's queue is empty, its key table and the key events taken from it agree,
// unless SDL changed the table on its own. The classic library does when the keyboard comes
// back from another program's grab (a window manager's menu, a launcher, a screen locker): it
// reads the keys really down, but posts neither the release of a key let go during the grab
// nor a focus event, so the craft flew on by itself. A table changed so is reported as the
// focus regained, on which the drains take the table as it is. Only the table's changes count:
// events pushed by tools and tests never touch it.
bool keyboardCameBack(EventBuffer& buffer, SDL_Event& event) {
    const Uint8* table = SDL_GetKeyState(nullptr);
    uint8_t down = 0;
    for (int32_t arrow = 0; arrow < ARROW_COUNT; ++arrow) {
        if (table[ARROWS[arrow].key] != 0) {
            down |= arrowBit(arrow);
        }
    }
    uint8_t unexplained = static_cast<uint8_t>((down ^ buffer.tableKeys) & ~buffer.keysTaken);
    buffer.tableKeys = down;
    buffer.keysTaken = 0;
    if (unexplained == 0) {
        return false;
    }
    event = SDL_Event{};
    event.type = SDL_ACTIVEEVENT;
    event.active.type = SDL_ACTIVEEVENT;
    event.active.gain = 1;
    event.active.state = SDL_APPINPUTFOCUS;
    return true;
}

} // namespace

void watchForClose() {
    quitNoted = 0;
    fullscreenAsked = 0;
    openWakePipe();
    SDL_SetEventFilter(noteQuit);
}

bool nextEvent(EventBuffer& buffer, SDL_Event& event) {
    if (fullscreenAsked != 0) {
        fullscreenAsked = 0;
        toggleFullscreen();
    }
    if (buffer.next < buffer.count) {
        event = buffer.events[buffer.next++];
        return true;
    }
    buffer.count = 0;
    buffer.next = 0;
    if (SDL_PollEvent(&event) != 0) {
        noteTaken(buffer, event);
        return true;
    }
    return takeNotedQuit(event) || (!keyboardIgnored && keyboardCameBack(buffer, event));
}

void bufferEvents(EventBuffer& buffer) {
    SDL_Event event;
    // A close the filter noted comes last, where a drain would take it, so that a look at the
    // buffer sees it too.
    while (SDL_PollEvent(&event) != 0 || takeNotedQuit(event)) {
        if (buffer.count < EVENT_BUFFER_CAPACITY) {
            buffer.events[buffer.count++] = event;
            // A key event dropped below is not noted: its change in SDL's table then goes
            // unexplained, and the drain takes the table as it is.
            noteTaken(buffer, event);
        } else if (isQuit(event)) {
            // Full: drop what SDL would have dropped, but never a window close.
            buffer.events[EVENT_BUFFER_CAPACITY - 1] = event;
        }
    }
}

bool endNoted() {
    return quitNoted != 0 || stopWasNoted();
}

const Uint8* keyboardState() {
    return SDL_GetKeyState(nullptr);
}

void ignoreKeyboard() {
    keyboardIgnored = true;
}
