// Input scripts: one event a line, "F down KEY", "F up KEY", "F quit" or "F mouse", read into
// SDL events by frame and pushed onto SDL's queue in their frames, or put into a detached game's
// own buffer. Read by the tools and the tests; the page's replays of links and the tools' push
// their events, and the page's ghost buffers its own. Knows nothing of the game's rules.
#pragma once

#include <SDL.h>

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

// The script's name for a key: up, down, left, right, or other for the rest.
const char* scriptKeyName(SDLKey key);
// Reads a script to its end; on a malformed or overlong line, or a read error, returns false
// with `error` naming the line.
bool readScript(std::FILE* in, Script& script, std::string& error);
// Parses a whole decimal number within [low, high]: an optional minus and digits, nothing
// before or after them.
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value);
// `text` in single quotes for an error message, control and non-ASCII bytes written as
// escapes (\t, \x01...), cut after 60 bytes of that with "..." after the quote.
std::string quoteText(const std::string& text);
// Pushes the events of `frame`, starting at index `next`; returns the new index.
size_t pushFrameEvents(const Script& script, size_t next, int64_t frame);
// Puts the events of `frame`, starting at index `next`, into a detached game's buffer for its
// next drain, as pushFrameEvents puts them into SDL's queue; returns the new index.
size_t bufferFrameEvents(const Script& script, size_t next, int64_t frame, EventBuffer& buffer);
