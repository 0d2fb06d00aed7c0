// Input scripts: reading, parsing, checking and pushing their events into SDL's queue.
#include "runs/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr size_t QUOTED_BYTES = 60;

// The script's name for any key the game ignores, and the key it stands for.
constexpr const char* OTHER_KEY_NAME = "other";
constexpr SDLKey OTHER_KEY = SDLK_a;

// A word of a line: bytes that are not white space, as the C locale counts white space.
struct Word {
    const char* text;
    size_t size;
};

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The next word from `at` up to `end`, moving `at` past it; an empty word when there is none.
Word nextWord(const char*& at, const char* end) {
    while (at < end && isBlank(*at)) {
        ++at;
    }
    const char* start = at;
    while (at < end && !isBlank(*at)) {
        ++at;
    }
    return Word{start, static_cast<size_t>(at - start)};
}

bool wordIs(const Word& word, const char* text) {
    return word.size == std::strlen(text) && std::memcmp(word.text, text, word.size) == 0;
}

bool keyNamed(const Word& name, SDLKey& key) {
    for (const Arrow& arrow : ARROWS) {
        if (wordIs(name, arrow.name)) {
            key = arrow.key;
            return true;
        }
    }
    if (wordIs(name, OTHER_KEY_NAME)) {
        key = OTHER_KEY;
        return true;
    }
    return false;
}

// Why the words from `at` to `end` are not an event, or null when they are one. Allocates
// nothing: a script is read inside the frame loop.
const char* parseLine(const char* at, const char* end, int64_t& frame, SDL_Event& event) {
    Word frameText = nextWord(at, end);
    Word action = nextWord(at, end);
    if (!parseNumber(frameText.text, frameText.size, 1, INT32_MAX, frame)) {
        return "the frame must be a whole number from 1";
    }
    bool quit = wordIs(action, "quit");
    if (quit || wordIs(action, "mouse")) {
        if (nextWord(at, end).size != 0) {
            return quit ? "nothing may follow 'quit'" : "nothing may follow 'mouse'";
        }
        event = SDL_Event{};
        if (quit) {
            event.type = SDL_QUIT;
        } else {
            event.type = SDL_MOUSEMOTION;
            event.motion.type = SDL_MOUSEMOTION;
        }
        return nullptr;
    }
    bool down = wordIs(action, "down");
    if (!down && !wordIs(action, "up")) {
        return "expected down, up, quit or mouse";
    }
    SDLKey key = SDLK_UNKNOWN;
    if (!keyNamed(nextWord(at, end), key)) {
        return "expected a key: up, down, left, right or other";
    }
    if (nextWord(at, end).size != 0) {
        return "nothing may follow the key";
    }
    event = keyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, key);
    return nullptr;
}

// "line N: why: 'the line'", for the line read last.
std::string lineError(const ScriptReader& reader, const std::string& why) {
    return "line " + std::to_string(reader.lineNumber) + ": " + why + ": " +
           quoteText(std::string(reader.line, reader.lineBytes));
}

// Reads the next line into reader.line: false at the script's end, or with `error` set.
bool readLine(ScriptReader& reader, std::string& error) {
    reader.lineBytes = 0;
    bool ended = false;
    // One line at a time, never holding more than the longest line allowed: a script that is
    // endless zeros must not take all memory.
    while (reader.lineBytes <= MAX_SCRIPT_LINE_BYTES) {
        if (reader.chunkStart == reader.chunkEnd) {
            int64_t got = reader.sourceEnded ? 0
                                             : reader.source.read(reader.source.from, reader.chunk,
                                                                  SCRIPT_CHUNK_BYTES);
            if (got < 0) {
                error = std::string("cannot read the script: ") + std::strerror(errno);
                return false;
            }
            if (got == 0) {
                reader.sourceEnded = true;
                ended = true;
                break;
            }
            reader.chunkStart = 0;
            reader.chunkEnd = static_cast<size_t>(got);
        }
        char c = reader.chunk[reader.chunkStart++];
        if (c == '\n') {
            break;
        }
        reader.line[reader.lineBytes++] = c;
    }
    if (ended && reader.lineBytes == 0) {
        return false;
    }
    ++reader.lineNumber;
    if (reader.lineBytes > MAX_SCRIPT_LINE_BYTES) {
        error =
            lineError(reader, "longer than " + std::to_string(MAX_SCRIPT_LINE_BYTES) + " bytes");
        return false;
    }
    return true;
}

// A source on a C stream.
int64_t readStream(void* from, char* bytes, size_t capacity) {
    auto* in = static_cast<std::FILE*>(from);
    size_t got = std::fread(bytes, 1, capacity, in);
    if (got == 0 && std::ferror(in)) {
        return -1;
    }
    return static_cast<int64_t>(got);
}

} // namespace

const char* scriptKeyName(SDLKey key) {
    int32_t arrow = arrowIndex(key);
    return arrow >= 0 ? ARROWS[arrow].name : OTHER_KEY_NAME;
}

bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    return parseNumber(text.data(), text.size(), low, high, value);
}

bool parseNumber(const char* text, size_t size, int64_t low, int64_t high, int64_t& value) {
    constexpr size_t MOST_BYTES = 20;
    if (size == 0 || size > MOST_BYTES) {
        return false;
    }
    // Deliberate: strtoll would skip any leading white space (tabs, newlines, form feeds) and
    // take a plus sign; a number here is digits, after a minus at most.
    size_t firstDigit = text[0] == '-' ? 1 : 0;
    if (firstDigit >= size || !std::isdigit(static_cast<unsigned char>(text[firstDigit]))) {
        return false;
    }
    char digits[MOST_BYTES + 1];
    std::memcpy(digits, text, size);
    digits[size] = '\0';
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(digits, &end, 10);
    if (errno != 0 || end != digits + size) {
        return false;
    }
    if (parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

// The bytes written as a backslash and a letter; any other control byte as \xNN.
constexpr char NAMED_ESCAPES[] = "\t\n\v\f\r\\";
constexpr char ESCAPE_LETTERS[] = "tnvfr\\";

std::string quoteText(const std::string& text) {
    std::string shown;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        char piece[5] = {static_cast<char>(byte), '\0'};
        const char* named = std::strchr(NAMED_ESCAPES, static_cast<char>(byte));
        if (byte != 0 && named != nullptr) {
            piece[0] = '\\';
            piece[1] = ESCAPE_LETTERS[named - NAMED_ESCAPES];
            piece[2] = '\0';
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::snprintf(piece, sizeof piece, "\\x%02x", byte);
        }
        if (shown.size() + std::strlen(piece) > QUOTED_BYTES) {
            break;
        }
        shown += piece;
    }
    return "'" + shown + "'" + (i < text.size() ? "..." : "");
}

void startScript(ScriptReader& reader, ScriptSource source) {
    reader.source = source;
    reader.chunkStart = 0;
    reader.chunkEnd = 0;
    reader.sourceEnded = false;
    reader.lineBytes = 0;
    reader.lineNumber = 0;
    reader.holding = false;
    reader.held = ScriptEvent{};
    reader.lastFrame = 0;
    reader.inLastFrame = 0;
}

bool readScriptEvent(ScriptReader& reader, ScriptEvent& scripted, std::string& error) {
    while (readLine(reader, error)) {
        const char* start = reader.line;
        const char* end = static_cast<const char*>(std::memchr(start, '#', reader.lineBytes));
        if (end == nullptr) {
            end = start + reader.lineBytes;
        }
        const char* content = start;
        while (content < end && (*content == ' ' || *content == '\t' || *content == '\r')) {
            ++content;
        }
        if (content == end) {
            continue; // blank, or a comment
        }
        const char* why = parseLine(start, end, scripted.frame, scripted.event);
        if (why != nullptr) {
            error = lineError(reader, why);
            return false;
        }
        return true;
    }
    return false;
}

bool readScriptAhead(ScriptReader& reader, std::string& error) {
    if (reader.holding) {
        return true;
    }
    if (!readScriptEvent(reader, reader.held, error)) {
        return false;
    }
    int64_t frame = reader.held.frame;
    if (frame < reader.lastFrame) {
        error = lineError(reader, "frame " + std::to_string(frame) + " comes after frame " +
                                      std::to_string(reader.lastFrame) +
                                      ", and a script is played as it is read: its frames go "
                                      "in order");
        return false;
    }
    reader.inLastFrame = frame == reader.lastFrame ? reader.inLastFrame + 1 : 1;
    reader.lastFrame = frame;
    if (reader.inLastFrame > MAX_EVENTS_PER_FRAME) {
        error = lineError(reader, "more than " + std::to_string(MAX_EVENTS_PER_FRAME) +
                                      " events in frame " + std::to_string(frame));
        return false;
    }
    reader.holding = true;
    return true;
}

bool playScriptFrame(ScriptReader& reader, int64_t frame, std::string& error) {
    while (readScriptAhead(reader, error)) {
        if (reader.held.frame > frame) {
            return true;
        }
        if (reader.held.frame == frame) {
            SDL_PushEvent(&reader.held.event);
        }
        reader.holding = false;
    }
    return error.empty();
}

bool readScript(std::FILE* in, Script& script, std::string& error, size_t mostEvents) {
    ScriptReader reader;
    startScript(reader, ScriptSource{readStream, in});
    std::map<int64_t, size_t> perFrame;
    ScriptEvent scripted{};
    while (readScriptEvent(reader, scripted, error)) {
        if (++perFrame[scripted.frame] > MAX_EVENTS_PER_FRAME) {
            error = lineError(reader, "more than " + std::to_string(MAX_EVENTS_PER_FRAME) +
                                          " events in frame " + std::to_string(scripted.frame));
            return false;
        }
        if (script.events.size() >= mostEvents) {
            error = lineError(reader, "more than " + std::to_string(mostEvents) + " events");
            return false;
        }
        script.events.push_back(scripted);
    }
    if (!error.empty()) {
        return false;
    }
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

size_t pushFrameEvents(const Script& script, size_t next, int64_t frame) {
    while (next < script.events.size() && script.events[next].frame <= frame) {
        if (script.events[next].frame == frame) {
            SDL_Event event = script.events[next].event;
            SDL_PushEvent(&event);
        }
        ++next;
    }
    return next;
}

size_t bufferFrameEvents(const Script& script, size_t next, int64_t frame, EventBuffer& buffer) {
    while (next < script.events.size() && script.events[next].frame <= frame) {
        // A frame holds at most MAX_EVENTS_PER_FRAME, and each drain empties the buffer.
        if (script.events[next].frame == frame && buffer.count < EVENT_BUFFER_CAPACITY) {
            buffer.events[buffer.count] = script.events[next].event;
            buffer.count += 1;
        }
        ++next;
    }
    return next;
}
