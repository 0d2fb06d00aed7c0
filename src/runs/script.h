// Input scripts: one event a line, "F down KEY", "F up KEY", "F quit" or "F mouse", read into
// SDL events by frame and pushed onto SDL's queue in their frames, or put into a detached game's
// own buffer: read whole, or a line at a time as the frames are played, in constant memory.
// Read by the tools and the tests; the page's replays of links and the tools' push their
// events, and the page's ghost buffers its own. Knows nothing of the game's rules.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "input/keys.h"
#include "platform/platform.h"

// SDL 1.2's queue holds 127 events (128 on the compatibility layer); a frame's events must all
// fit at once.
constexpr size_t MAX_EVENTS_PER_FRAME = 100;
// An event line is a few words; a comment may run on, but a line past this is not a script.
constexpr size_t MAX_SCRIPT_LINE_BYTES = 1024;

struct ScriptEvent {
    int64_t frame;
    SDL_Event event;
};

struct Script {
    std::vector<ScriptEvent> events; // sorted by frame, file order kept within a frame
};

// Where a script's bytes come from: `read` reads up to `capacity` of them into `bytes`, and
// returns how many came, 0 at the script's end, or -1 on an error, with errno set.
struct ScriptSource {
    int64_t (*read)(void* from, char* bytes, size_t capacity);
    void* from;
};

// The bytes a script is read by.
constexpr size_t SCRIPT_CHUNK_BYTES = 4096;

// A script read a line at a time: a chunk of its bytes, the line read last, and, while it is
// played, the event read last and not yet pushed. Its size is fixed, whatever the script's.
struct ScriptReader {
    ScriptSource source;
    char chunk[SCRIPT_CHUNK_BYTES];
    size_t chunkStart; // the next byte to take
    size_t chunkEnd;
    bool sourceEnded;
    char line[MAX_SCRIPT_LINE_BYTES + 1]; // without its newline
    size_t lineBytes;
    int64_t lineNumber;
    // While it is played: the event read for a frame still to come, and the frame of the last
    // event read, with how many events that frame has had so far.
    bool holding;
    ScriptEvent held;
    int64_t lastFrame;
    size_t inLastFrame;
};

// The script's name for a key: up, down, left, right, or other for the rest.
const char* scriptKeyName(SDLKey key);
// Starts reading a script from `source`.
void startScript(ScriptReader& reader, ScriptSource source);
// Reads lines up to the next event: true with it in `scripted`; false at the script's end, or
// with `error` set (naming the line) on a malformed or overlong line or a read error.
bool readScriptEvent(ScriptReader& reader, ScriptEvent& scripted, std::string& error);
// Reads ahead to the next event, unless one is held already, and holds it for its frame: true
// when one is held; false at the script's end, or with `error` set as playScriptFrame says.
// Needs no SDL: a tool reads its script's first event so before it starts the game.
bool readScriptAhead(ScriptReader& reader, std::string& error);
// Pushes the events of `frame` onto SDL's queue, reading the script only up to the first event
// of a later frame. Called for frames 1, 2, 3... in turn. False, with `error` naming the line,
// as readScriptEvent says, or when a frame has more than MAX_EVENTS_PER_FRAME events or comes
// before the one above it: played as it is read, a script's frames go in order.
bool playScriptFrame(ScriptReader& reader, int64_t frame, std::string& error);
// Reads a script to its end, in any order of frames; on a malformed or overlong line, a read
// error, or more than `mostEvents` events, returns false with `error` naming the line.
bool readScript(std::FILE* in, Script& script, std::string& error, size_t mostEvents = SIZE_MAX);
// Parses a whole decimal number within [low, high]: an optional minus and digits, nothing
// before or after them.
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value);
bool parseNumber(const char* text, size_t size, int64_t low, int64_t high, int64_t& value);
// `text` in single quotes for an error message, control and non-ASCII bytes written as
// escapes (\t, \x01...), cut after 60 bytes of that with "..." after the quote.
std::string quoteText(const std::string& text);
// Pushes the events of `frame`, starting at index `next`; returns the new index.
size_t pushFrameEvents(const Script& script, size_t next, int64_t frame);
// Puts the events of `frame`, starting at index `next`, into a detached game's buffer for its
// next drain, as pushFrameEvents puts them into SDL's queue; returns the new index.
size_t bufferFrameEvents(const Script& script, size_t next, int64_t frame, EventBuffer& buffer);
