// Input scripts: parsing, checking and pushing their events into SDL's queue.
#include "runs/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

constexpr size_t QUOTED_BYTES = 60;

// The script's name for any key the game ignores, and the key it stands for.
constexpr const char* OTHER_KEY_NAME = "other";
constexpr SDLKey OTHER_KEY = SDLK_a;

bool keyNamed(const std::string& name, SDLKey& key) {
    for (const Arrow& arrow : ARROWS) {
        if (name == arrow.name) {
            key = arrow.key;
            return true;
        }
    }
    if (name == OTHER_KEY_NAME) {
        key = OTHER_KEY;
        return true;
    }
    return false;
}

// Why a line is not an event, or "" when it is one.
std::string parseLine(const std::string& content, int64_t& frame, SDL_Event& event) {
    std::istringstream words(content);
    std::string frameText, action, keyName, extra;
    words >> frameText >> action;
    if (!parseNumber(frameText, 1, INT32_MAX, frame)) {
        return "the frame must be a whole number from 1";
    }
    if (action == "quit" || action == "mouse") {
        if (words >> extra) {
            return "nothing may follow '" + action + "'";
        }
        event = SDL_Event{};
        if (action == "quit") {
            event.type = SDL_QUIT;
        } else {
            event.type = SDL_MOUSEMOTION;
            event.motion.type = SDL_MOUSEMOTION;
        }
        return "";
    }
    if (action != "down" && action != "up") {
        return "expected down, up, quit or mouse";
    }
    SDLKey key = SDLK_UNKNOWN;
    if (!(words >> keyName) || !keyNamed(keyName, key)) {
        return "expected a key: up, down, left, right or other";
    }
    if (words >> extra) {
        return "nothing may follow the key";
    }
    event = keyEvent(action == "down" ? SDL_KEYDOWN : SDL_KEYUP, key);
    return "";
}

} // namespace

const char* scriptKeyName(SDLKey key) {
    int32_t arrow = arrowIndex(key);
    return arrow >= 0 ? ARROWS[arrow].name : OTHER_KEY_NAME;
}

bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    // Deliberate: strtoll would skip any leading white space (tabs, newlines, form feeds) and
    // take a plus sign; a number here is digits, after a minus at most.
    size_t firstDigit = text[0] == '-' ? 1 : 0;
    if (firstDigit >= text.size() || !std::isdigit(static_cast<unsigned char>(text[firstDigit]))) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) {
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

bool readScript(std::FILE* in, Script& script, std::string& error) {
    std::string line;
    int64_t lineNumber = 0;
    std::map<int64_t, size_t> perFrame;
    bool more = true;
    while (more) {
        // One line at a time, never holding more than the longest line allowed: a script
        // that is endless zeros must not take all memory.
        line.clear();
        int c = EOF;
        while ((c = std::getc(in)) != EOF && c != '\n' && line.size() <= MAX_SCRIPT_LINE_BYTES) {
            line.push_back(static_cast<char>(c));
        }
        more = c != EOF;
        if (c == EOF && std::ferror(in)) {
            error = std::string("cannot read the script: ") + std::strerror(errno);
            return false;
        }
        if (!more && line.empty()) {
            break;
        }
        ++lineNumber;
        if (line.size() > MAX_SCRIPT_LINE_BYTES) {
            error = "line " + std::to_string(lineNumber) + ": longer than " +
                    std::to_string(MAX_SCRIPT_LINE_BYTES) + " bytes: " + quoteText(line);
            return false;
        }
        std::string content = line.substr(0, line.find('#'));
        if (content.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        ScriptEvent scripted{};
        std::string why = parseLine(content, scripted.frame, scripted.event);
        if (why.empty() && ++perFrame[scripted.frame] > MAX_EVENTS_PER_FRAME) {
            why = "more than " + std::to_string(MAX_EVENTS_PER_FRAME) + " events in frame " +
                  std::to_string(scripted.frame);
        }
        if (!why.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + why + ": " + quoteText(line);
            return false;
        }
        script.events.push_back(scripted);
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
