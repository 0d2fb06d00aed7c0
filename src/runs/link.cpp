// Links to runs: the fragment's fields, its bit stream of events, its check, the recorder and
// where a replay begins. The format is described in docs/tools.md ("Links to runs").
#include "runs/link.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/keys.h"
#include "runs/day.h"

namespace {

constexpr const char* SEED_PREFIX = "seed=";
constexpr const char* DAY_PREFIX = "day=";
constexpr const char* RUN_PREFIX = "run=";
// URL-safe base64's alphabet: letters, digits, '-' and '_' need no escaping anywhere in an
// address, and '.', '=' around them neither.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr size_t CHECK_CHARS = 4;
constexpr int BITS_PER_CHAR = 6;
// The order of the frame gaps' Exp-Golomb codes fits in three bits.
constexpr int MAX_ORDER = 7;
// A gap never needs more than 31 bits; a code claiming more is not one a link was written with.
constexpr int MAX_GAP_BITS = 32;

// A link numbers the arrows in the order of ARROWS, in two bits.
constexpr int KEY_COUNT = ARROW_COUNT;
static_assert(KEY_COUNT == 4, "a link names each arrow in two bits");

int charValue(char c) {
    const char* found = c == '\0' ? nullptr : std::strchr(ALPHABET, c);
    return found == nullptr ? -1 : static_cast<int>(found - ALPHABET);
}

// What the decoder and the encoder both know between two events: the key of the event before
// (up, before the first), which keys are down, and the frame of the event before.
struct KeyState {
    int previous = 0;
    bool down[KEY_COUNT] = {false, false, false, false};
    int64_t frame = 1;
};

// The three keys other than `previous`, in link order, as the two-bit codes 0 to 2 name them.
int otherKey(int previous, int code) {
    return code < previous ? code : code + 1;
}

struct BitWriter {
    std::string chars;
    uint32_t pending = 0;
    int count = 0;
};

void putBits(BitWriter& out, uint64_t bits, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.pending = (out.pending << 1) | static_cast<uint32_t>((bits >> i) & 1u);
        if (++out.count == BITS_PER_CHAR) {
            out.chars += ALPHABET[out.pending];
            out.pending = 0;
            out.count = 0;
        }
    }
}

// Pads the last character with zero bits.
void finishBits(BitWriter& out) {
    if (out.count > 0) {
        putBits(out, 0, BITS_PER_CHAR - out.count);
    }
}

int bitWidth(uint64_t value) {
    int width = 0;
    while (value != 0) {
        ++width;
        value >>= 1;
    }
    return width;
}

// Exp-Golomb of order `order`: value + 2^order in binary, after as many zeros as it has bits
// beyond order + 1.
void putGap(BitWriter& out, uint64_t value, int order) {
    uint64_t shifted = value + (uint64_t{1} << order);
    int width = bitWidth(shifted);
    putBits(out, 0, width - 1 - order);
    putBits(out, shifted, width);
}

struct BitReader {
    const char* chars;
    size_t length;
    size_t position = 0; // in bits
};

size_t bitsLeft(const BitReader& in) {
    return in.length * BITS_PER_CHAR - in.position;
}

// The next `width` bits, or false when fewer are left.
bool getBits(BitReader& in, int width, uint64_t& bits) {
    if (bitsLeft(in) < static_cast<size_t>(width)) {
        return false;
    }
    bits = 0;
    for (int i = 0; i < width; ++i, ++in.position) {
        int value = charValue(in.chars[in.position / BITS_PER_CHAR]);
        int bit = (value >> (BITS_PER_CHAR - 1 - in.position % BITS_PER_CHAR)) & 1;
        bits = (bits << 1) | static_cast<uint64_t>(bit);
    }
    return true;
}

bool getGap(BitReader& in, int order, uint64_t& value) {
    int zeros = 0;
    uint64_t bit = 0;
    while (true) {
        if (!getBits(in, 1, bit)) {
            return false;
        }
        if (bit == 1) {
            break;
        }
        if (++zeros + order > MAX_GAP_BITS) {
            return false;
        }
    }
    uint64_t rest = 0;
    if (!getBits(in, zeros + order, rest)) {
        return false;
    }
    value = ((uint64_t{1} << (zeros + order)) | rest) - (uint64_t{1} << order);
    return true;
}

// Whether all that is left is the padding of the last character: fewer than six zero bits.
bool onlyPaddingLeft(const BitReader& in) {
    size_t left = bitsLeft(in);
    if (left >= static_cast<size_t>(BITS_PER_CHAR)) {
        return false;
    }
    BitReader rest = in;
    uint64_t bits = 0;
    return left == 0 || (getBits(rest, static_cast<int>(left), bits) && bits == 0);
}

// One event: the frames since the event before, then its key. '1' is the key of the event
// before, doing the opposite of what it did last; '0' and two bits, 0 to 2, one of the other
// three doing the opposite of what it did last; '0', '11' and two bits, a key doing again what
// it did last (a second press, or a release of a key that is up), which a person's keys never
// send but a script may.
void putEvent(BitWriter& out, KeyState& keys, int64_t frame, int key, bool down, int order) {
    putGap(out, static_cast<uint64_t>(frame - keys.frame), order);
    bool flips = down != keys.down[key];
    if (flips && key == keys.previous) {
        putBits(out, 1, 1);
    } else if (flips) {
        putBits(out, 0, 1);
        putBits(out, static_cast<uint64_t>(key < keys.previous ? key : key - 1), 2);
    } else {
        putBits(out, 0b011, 3);
        putBits(out, static_cast<uint64_t>(key), 2);
    }
    keys.previous = key;
    keys.down[key] = down;
    keys.frame = frame;
}

bool getEvent(BitReader& in, KeyState& keys, int order, int64_t& frame, int& key, bool& down) {
    uint64_t gap = 0;
    uint64_t bits = 0;
    if (!getGap(in, order, gap) || !getBits(in, 1, bits)) {
        return false;
    }
    bool flips = true;
    if (bits == 1) {
        key = keys.previous;
    } else {
        if (!getBits(in, 2, bits)) {
            return false;
        }
        if (bits < 3) {
            key = otherKey(keys.previous, static_cast<int>(bits));
        } else {
            if (!getBits(in, 2, bits)) {
                return false;
            }
            key = static_cast<int>(bits);
            flips = false;
        }
    }
    down = flips != keys.down[key];
    frame = keys.frame + static_cast<int64_t>(gap);
    keys.previous = key;
    keys.down[key] = down;
    keys.frame = frame;
    return true;
}

// What an event a link cannot hold is, for the one line that refuses it.
std::string eventName(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        return "a quit";
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        return std::string("a ") + (event.type == SDL_KEYDOWN ? "press" : "release") +
               " of a key other than the arrows";
    }
    return "a mouse move";
}

// The events field for one order of the gap codes.
std::string eventBits(const Script& script, int order) {
    BitWriter out;
    putBits(out, static_cast<uint64_t>(order), 3);
    KeyState keys;
    for (const ScriptEvent& scripted : script.events) {
        putEvent(out, keys, scripted.frame, arrowIndex(scripted.event.key.keysym.sym),
                 scripted.event.type == SDL_KEYDOWN, order);
    }
    finishBits(out);
    return out.chars;
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allInAlphabet(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return charValue(c) >= 0; });
}

// Splits `text` at every '.'.
std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

bool refuse(std::string& why, const std::string& reason) {
    why = reason;
    return false;
}

constexpr const char* CUT = "it is cut short";
constexpr const char* GARBLED = "it is garbled";

bool readRun(const std::string& text, RunLink& link, std::string& why) {
    std::vector<std::string> parts = fields(text.substr(std::strlen(RUN_PREFIX)));
    int64_t version = 0;
    if (parts.size() < 2 && parts[0].empty()) {
        return refuse(why, CUT);
    }
    if (!allDigits(parts[0]) || !parseNumber(parts[0], 1, INT32_MAX, version)) {
        return refuse(why, GARBLED);
    }
    if (version != LINK_VERSION) {
        return refuse(why, "it is a link of version " + parts[0] + ", and this gandrel plays " +
                               "only version " + std::to_string(LINK_VERSION));
    }
    // version, seed, last frame, events, check
    if (parts.size() < 5 || parts[4].size() < CHECK_CHARS) {
        return refuse(why, CUT);
    }
    const std::string& check = parts[4];
    if (parts.size() > 5 || check.size() > CHECK_CHARS || !allDigits(parts[1]) ||
        !allDigits(parts[2]) || !allInAlphabet(parts[3]) || !allInAlphabet(check) ||
        parts[3].empty()) {
        return refuse(why, GARBLED);
    }
    if (linkCheck(text.substr(0, text.size() - CHECK_CHARS - 1)) != check) {
        return refuse(why, GARBLED);
    }
    int64_t seed = 0;
    if (!parseNumber(parts[1], 0, UINT32_MAX, seed) ||
        !parseNumber(parts[2], 1, INT32_MAX, link.frames)) {
        return refuse(why, GARBLED);
    }
    link.seed = static_cast<uint32_t>(seed);

    BitReader in{parts[3].data(), parts[3].size()};
    uint64_t order = 0;
    getBits(in, 3, order);
    KeyState keys;
    int64_t frameOfCount = 0;
    size_t inFrame = 0;
    while (!onlyPaddingLeft(in)) {
        ScriptEvent scripted{};
        int key = 0;
        bool down = false;
        if (!getEvent(in, keys, static_cast<int>(order), scripted.frame, key, down)) {
            return refuse(why, GARBLED);
        }
        if (scripted.frame > link.frames) {
            return refuse(why, "an event in it comes after the run's last frame");
        }
        inFrame = scripted.frame == frameOfCount ? inFrame + 1 : 1;
        frameOfCount = scripted.frame;
        if (inFrame > MAX_EVENTS_PER_FRAME) {
            return refuse(why, "it has more than " + std::to_string(MAX_EVENTS_PER_FRAME) +
                                   " events in one frame");
        }
        scripted.event = keyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, ARROWS[key].key);
        link.script.events.push_back(scripted);
    }
    link.kind = LINK_RUN;
    return true;
}

// The value of a hex digit, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string linkCheck(const std::string& text) {
    // CRC-24 (OpenPGP's), which catches every change of a single character, and of any run of
    // characters that fits in 24 bits; other changes it misses once in 16 million.
    uint32_t crc = 0xB704CEu;
    for (char c : text) {
        crc ^= static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if ((crc & 0x1000000u) != 0) {
                crc ^= 0x1864CFBu;
            }
        }
    }
    std::string check;
    for (int shift = 18; shift >= 0; shift -= BITS_PER_CHAR) {
        check += ALPHABET[(crc >> shift) & 0x3Fu];
    }
    return check;
}

const char* linkFragment(const char* address) {
    const char* hash = std::strchr(address, '#');
    return hash != nullptr ? hash + 1 : address;
}

std::string decodedFragment(const char* address) {
    const char* fragment = linkFragment(address);
    std::string decoded;
    for (size_t i = 0; fragment[i] != '\0'; ++i) {
        if (fragment[i] != '%') {
            decoded += fragment[i];
            continue;
        }
        int high = hexDigit(fragment[i + 1]);
        int low = high < 0 ? -1 : hexDigit(fragment[i + 2]);
        if (low < 0) {
            return fragment;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string seedLink(uint32_t seed) {
    return SEED_PREFIX + std::to_string(seed);
}

bool readLink(const char* fragment, size_t length, RunLink& link, std::string& why) {
    link = RunLink{};
    if (length > MAX_LINK_CHARS) {
        return refuse(why, "it is longer than the " + std::to_string(MAX_LINK_CHARS) +
                               " characters a link may have");
    }
    std::string text(fragment, length);
    if (text.empty()) {
        return true;
    }
    if (text.rfind(SEED_PREFIX, 0) == 0) {
        int64_t seed = 0;
        if (!parseNumber(text.substr(std::strlen(SEED_PREFIX)), INT32_MIN, UINT32_MAX, seed)) {
            return refuse(why, "its seed is not a 32-bit whole number");
        }
        link.kind = LINK_SEED;
        link.seed = static_cast<uint32_t>(seed);
        return true;
    }
    if (text.rfind(DAY_PREFIX, 0) == 0) {
        int64_t days = 0;
        std::string date = text.substr(std::strlen(DAY_PREFIX));
        if (!readDay(date, days)) {
            return refuse(why, "its date is not a real date written YYYY-MM-DD");
        }
        link.kind = LINK_SEED;
        link.seed = daySeed(days);
        link.day = date;
        return true;
    }
    if (text.rfind(RUN_PREFIX, 0) != 0) {
        return refuse(why, "it is not a link to a run of gandrel");
    }
    if (!readRun(text, link, why)) {
        link = RunLink{};
        return false;
    }
    return true;
}

bool writeLink(uint32_t seed, int64_t frames, const Script& script, std::string& fragment,
               std::string& why) {
    if (frames < 1 || frames > INT32_MAX) {
        return refuse(why, "a run's last frame is a whole number from 1");
    }
    int64_t frameOfCount = 0;
    size_t inFrame = 0;
    for (const ScriptEvent& scripted : script.events) {
        const SDL_Event& event = scripted.event;
        std::string at = "frame " + std::to_string(scripted.frame) + ": ";
        bool key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        if (!key || arrowIndex(event.key.keysym.sym) < 0) {
            return refuse(why, at + "a link holds only the arrows' presses and releases, not " +
                                   eventName(event));
        }
        if (scripted.frame > frames) {
            return refuse(why, at + "after the run's last frame, " + std::to_string(frames));
        }
        if (scripted.frame < frameOfCount || scripted.frame < 1) {
            return refuse(why, at + "the events are not in the order of their frames");
        }
        inFrame = scripted.frame == frameOfCount ? inFrame + 1 : 1;
        frameOfCount = scripted.frame;
        if (inFrame > MAX_EVENTS_PER_FRAME) {
            return refuse(why, at + "more than " + std::to_string(MAX_EVENTS_PER_FRAME) +
                                   " events in one frame");
        }
    }
    // Whichever order of the gap codes is shortest for these gaps.
    std::string events = eventBits(script, 0);
    for (int order = 1; order <= MAX_ORDER; ++order) {
        std::string tried = eventBits(script, order);
        if (tried.size() < events.size()) {
            events = tried;
        }
    }
    std::string text = RUN_PREFIX + std::to_string(LINK_VERSION) + "." + std::to_string(seed) +
                       "." + std::to_string(frames) + "." + events;
    text += "." + linkCheck(text);
    if (text.size() > MAX_LINK_CHARS) {
        return refuse(why, "the link would be " + std::to_string(text.size()) +
                               " characters long, more than the " + std::to_string(MAX_LINK_CHARS) +
                               " a link may have");
    }
    fragment = text;
    return true;
}

int64_t replayStart(const Script& script) {
    if (!script.events.empty() && script.events.front().frame >= SECOND_GAME_START_FRAME) {
        return SECOND_GAME_START_FRAME;
    }
    return 1;
}

void noteKey(RunRecorder& recorder, int64_t frame, SDLKey key, bool down) {
    int32_t index = arrowIndex(key);
    if (index < 0) {
        return;
    }
    recorder.held = withArrowBit(recorder.held, index, down);
    if (recorder.game.events.size() >= MAX_LINK_EVENTS) {
        recorder.full = true;
        return;
    }
    recorder.game.events.push_back(
        {frame + recorder.shift, keyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, key)});
}

// A game after a game over starts as the second game of a run left unsteered until then: what
// came before it is the same, the first columns of the tunnel already narrowed once, and the
// arrows held into it pressed in the frame that starts it.
void noteGameStart(RunRecorder& recorder, int64_t frame, bool afterGameOver) {
    if (!afterGameOver) {
        return;
    }
    recorder.game.events.clear();
    recorder.full = false;
    recorder.second = true;
    recorder.shift = SECOND_GAME_START_FRAME - frame;
    for (int i = 0; i < KEY_COUNT; ++i) {
        if ((recorder.held & arrowBit(i)) != 0) {
            recorder.game.events.push_back(
                {SECOND_GAME_START_FRAME, keyEvent(SDL_KEYDOWN, ARROWS[i].key)});
        }
    }
}

bool gameLink(const RunRecorder& recorder, uint32_t seed, int64_t gameOverFrame,
              std::string& fragment, std::string& why) {
    if (recorder.full) {
        return refuse(why, "the game has more events than a link can hold");
    }
    int64_t frames = gameOverFrame + recorder.shift;
    Script game;
    for (const ScriptEvent& scripted : recorder.game.events) {
        if (scripted.frame <= frames) {
            game.events.push_back(scripted);
        }
    }
    // Deliberate: a second game with no event at all would replay as the first game of a run,
    // whose first columns are a row wider. A release of a key that is up changes nothing, but
    // keeps it the second.
    if (recorder.second && game.events.empty()) {
        game.events.push_back({SECOND_GAME_START_FRAME, keyEvent(SDL_KEYUP, SDLK_UP)});
    }
    return writeLink(seed, frames, game, fragment, why);
}
