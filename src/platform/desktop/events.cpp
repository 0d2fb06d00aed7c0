// The desktop's events: SDL's queue, a buffer that keeps it from filling while a frame is
// waited out, a window close taken as SDL reports it, and SDL's table of the keys down, with
// the keyboard's return from another program's grab; or, while a script steers, no keyboard.
#include "platform/platform.h"

#include <csignal>

#include "input/keys.h"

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
    SDL_SetEventFilter(noteQuit);
}

bool nextEvent(EventBuffer& buffer, SDL_Event& event) {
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
    while (SDL_PollEvent(&event)) {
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

const Uint8* keyboardState() {
    return SDL_GetKeyState(nullptr);
}

void ignoreKeyboard() {
    keyboardIgnored = true;
}
