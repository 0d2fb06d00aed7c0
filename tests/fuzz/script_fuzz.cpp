// Fuzz target: any bytes as an input script. A script that reads holds only events the game
// can be given, in the order of their frames; a refused one names its line in a short error.
// Read as it is played, a few bytes at a time, it gives the same events, or is refused where
// its frames go back.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz.h"

namespace {

// A quoted text: at most 60 bytes of it, its quotes, and "..." when it was cut.
constexpr size_t MAX_QUOTED_BYTES = 60 + 2 + 3;
// The longest error: its line's number and reason, and the line quoted.
constexpr size_t MAX_ERROR_BYTES = 200;

bool isScriptEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_QUIT:
    case SDL_MOUSEMOTION:
        return true;
    default:
        return false;
    }
}

// Bytes in memory as a script's source, handed out a few at a time, so that lines and words
// fall across the reader's chunks.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at;
    size_t most;
};

int64_t readBytes(void* from, char* bytes, size_t capacity) {
    Bytes& source = *static_cast<Bytes*>(from);
    size_t count = std::min({capacity, source.most, source.size - source.at});
    std::memcpy(bytes, source.data + source.at, count);
    source.at += count;
    return static_cast<int64_t>(count);
}

bool sameEvent(const ScriptEvent& a, const ScriptEvent& b) {
    return a.frame == b.frame && a.event.type == b.event.type &&
           ((a.event.type != SDL_KEYDOWN && a.event.type != SDL_KEYUP) ||
            a.event.key.keysym.sym == b.event.key.keysym.sym);
}

// The script as a tool plays it: the same events as the whole script's, if its frames go in
// order; refused with its line named otherwise.
void checkPlayedAsRead(const uint8_t* data, size_t size, bool accepted, const Script& script) {
    Bytes bytes{data, size, 0, 1 + size % 13};
    static ScriptReader reader; // large: kept off the stack
    startScript(reader, ScriptSource{readBytes, &bytes});
    std::string error;
    size_t played = 0;
    bool inOrder = true;
    while (readScriptAhead(reader, error)) {
        inOrder = inOrder && played < script.events.size() &&
                  sameEvent(reader.held, script.events[played]);
        ++played;
        reader.holding = false;
    }
    if (error.empty()) {
        FUZZ_CHECK(accepted && inOrder && played == script.events.size());
    } else {
        FUZZ_CHECK(error.rfind("line ", 0) == 0 && error.size() <= MAX_ERROR_BYTES);
        FUZZ_CHECK(!accepted || error.find("its frames go in order") != std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(quoteText(text).size() <= MAX_QUOTED_BYTES);
    // An empty script is a stream that ends at once.
    std::FILE* in = fmemopen(text.data(), size, "r");
    FUZZ_CHECK(in != nullptr);
    Script script;
    std::string error;
    bool accepted = readScript(in, script, error);
    std::fclose(in);
    checkPlayedAsRead(data, size, accepted, script);
    if (!accepted) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0 && error.size() <= MAX_ERROR_BYTES);
        return 0;
    }
    int64_t frame = 1;
    size_t inFrame = 0;
    for (const ScriptEvent& scripted : script.events) {
        FUZZ_CHECK(scripted.frame >= frame && scripted.frame <= INT32_MAX);
        inFrame = scripted.frame == frame ? inFrame + 1 : 1;
        frame = scripted.frame;
        FUZZ_CHECK(inFrame <= MAX_EVENTS_PER_FRAME);
        FUZZ_CHECK(isScriptEvent(scripted.event));
    }
    return 0;
}
