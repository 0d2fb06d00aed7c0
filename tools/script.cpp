// Input scripts: parsing, checking and pushing their events into SDL's queue.
#include "script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

namespace {

// The script's names for keys; "other" stands for any key the game ignores.
constexpr std::pair<const char*, SDLKey> KEY_NAMES[] = {
    {"up", SDLK_UP},       {"down", SDLK_DOWN}, {"left", SDLK_LEFT},
    {"right", SDLK_RIGHT}, {"other", SDLK_a},
};

// The match is exact, so "Up" is no key. On false, `key` is left as it was.
bool keyNamed(const std::string& name, SDLKey& key) {
    for (const auto& [keyName, code] : KEY_NAMES) {
        if (name == keyName) {
            key = code;
            return true;
        }
    }
    return false;
}

// Why a line is not an event, or "" when it is one.
std::string parseLine(const std::string& content, int64_t& frame, SDL_Event& event) {
    // Extraction skips all whitespace, so tabs between words and a carriage return at the line's
    // end do no harm.
    std::istringstream words(content);
    std::string frameText, action, keyName, extra;
    words >> frameText >> action;
    if (!parseNumber(frameText, 1, INT32_MAX, frame)) {
        return "the frame must be a whole number from 1";
    }
    if (action == "quit" || action == "mouse") {
        // A further word that can be read means the line has too much on it.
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
    // A missing key and an unknown one get the same message.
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

// The way back from keyNamed, though not an exact one: a key outside the table becomes "other",
// which reads back as SDLK_a.
const char* scriptKeyName(SDLKey key) {
    for (const auto& [keyName, code] : KEY_NAMES) {
        if (key == code) {
            return keyName;
        }
    }
    return "other";
}

// The state is derived from the type, so the two agree for a press and a release. The rest of the
// event is zero.
SDL_Event keyEvent(EventType type, SDLKey key) {
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

// `value` is written only on success, so a caller's default survives a refusal. Both limits are
// included.
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    // Twenty characters are enough for the longest 64-bit value, -9223372036854775808.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // `end` stops at the first character that is no part of the number: "12x" leaves it at 'x',
    // and "-" alone leaves it at the start, so both are refused.
    if (errno != 0 || *end != '\0' || text[0] == '+' || text[0] == ' ') {
        return false;
    }
    if (parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

// Events are appended as their lines are read and sorted at the end. On false, `script` may
// already hold the events from before the bad line, not yet in order.
bool readScript(std::istream& in, Script& script, std::string& error) {
    std::string line;
    int lineNumber = 0;
    std::map<int64_t, size_t> perFrame;
    while (std::getline(in, line)) {
        ++lineNumber;
        // With no '#', find gives npos and substr keeps the whole line. "5 down up # climb" leaves
        // "5 down up ".
        std::string content = line.substr(0, line.find('#'));
        if (content.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        ScriptEvent scripted{};
        std::string why = parseLine(content, scripted.frame, scripted.event);
        // Lines may come in any frame order, so the tally is kept per frame number. It is raised
        // only for a line that parsed, as otherwise the frame may not have been set.
        if (why.empty() && ++perFrame[scripted.frame] > MAX_EVENTS_PER_FRAME) {
            why = "more than " + std::to_string(MAX_EVENTS_PER_FRAME) + " events in frame " +
                  std::to_string(scripted.frame);
        }
        if (!why.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + why + ": " + line;
            return false;
        }
        script.events.push_back(scripted);
    }
    // getline stops at the end of the input and on a read error alike; bad() tells the error
    // apart.
    if (in.bad()) {
        error = "cannot read the script";
        return false;
    }
    // Stable, so that events of one frame keep their lines' order: a press and release of a key on
    // frame 7 must not change places. pushFrameEvents relies on the ascending frames.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

// `next` is the index of the first event not yet dealt with, and the caller passes the result to
// the following call. With events on frames 2, 2 and 5, frame 2 pushes two and returns 2, frame 3
// returns 2 again, and frame 5 pushes the last and returns 3.
size_t pushFrameEvents(const Script& script, size_t next, int64_t frame) {
    while (next < script.events.size() && script.events[next].frame <= frame) {
        // Events of frames before the one asked for are passed over without being pushed.
        if (script.events[next].frame == frame) {
            // SDL_PushEvent takes a pointer to a non-const event, so it gets a copy and the script
            // stays unchanged.
            SDL_Event event = script.events[next].event;
            SDL_PushEvent(&event);
        }
        ++next;
    }
    return next;
}
