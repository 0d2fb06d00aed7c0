// Fuzz target: any bytes as an input script. A script that reads holds only events the game
// can be given, in the order of their frames; a refused one names its line in a short error.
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
