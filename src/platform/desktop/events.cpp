// The desktop's events: SDL's queue, a buffer that keeps it from filling while a frame is
// waited out, a window close taken as SDL reports it, and SDL's table of the keys down.
#include "platform/platform.h"

#include <csignal>

namespace {

bool isQuit(const SDL_Event& event) {
    return event.type == SDL_QUIT;
}

// A window close that SDL reported to the event filter and no drain has taken yet. The classic
// library reports SIGINT and SIGTERM as a close from inside its signal handler, hence the type.
volatile std::sig_atomic_t quitNoted = 0;

// Deliberate: a window close is taken out of SDL's stream the moment SDL produces it, before
// SDL's queue. SDL 1.2's queue holds 127 events on the classic library and 128 on the
// compatibility layer, and drops whatever comes while it is full; the compatibility layer turns
// everything one X read brought in into events at once: after a burst of input, a close at the
// end of it would be dropped and the run would never end. The drains take the close once SDL's
// queue is empty.
int noteQuit(const SDL_Event* event) {
    if (isQuit(*event)) {
        quitNoted = 1;
        return 0;
    }
    return 1;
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

} // namespace

void watchForClose() {
    quitNoted = 0;
    SDL_SetEventFilter(noteQuit);
}

bool nextEvent(EventBuffer& buffer, SDL_Event& event) {
    if (buffer.next < buffer.count) {
        event = buffer.events[buffer.next++];
        return true;
    }
    buffer.count = 0;
    buffer.next = 0;
    return SDL_PollEvent(&event) != 0 || takeNotedQuit(event);
}

void bufferEvents(EventBuffer& buffer) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (buffer.count < EVENT_BUFFER_CAPACITY) {
            buffer.events[buffer.count++] = event;
        } else if (isQuit(event)) {
            // Full: drop what SDL would have dropped, but never a window close.
            buffer.events[EVENT_BUFFER_CAPACITY - 1] = event;
        }
    }
}

const Uint8* keyboardState() {
    return SDL_GetKeyState(nullptr);
}
