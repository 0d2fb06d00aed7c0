// Fuzz target: any bytes as a link's fragment. A link that reads is one the writer gives back
// as a link to the same run, and a refused one says why.
#include <string>

#include "fuzz.h"

namespace {

bool sameEvents(const Script& a, const Script& b) {
    if (a.events.size() != b.events.size()) {
        return false;
    }
    for (size_t i = 0; i < a.events.size(); ++i) {
        const ScriptEvent& x = a.events[i];
        const ScriptEvent& y = b.events[i];
        if (x.frame != y.frame || x.event.type != y.event.type ||
            x.event.key.keysym.sym != y.event.key.keysym.sym) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunLink link;
    std::string why;
    if (!readLink(reinterpret_cast<const char*>(data), size, link, why)) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(link.kind == LINK_NONE && link.script.events.empty());
        return 0;
    }
    FUZZ_CHECK(size <= MAX_LINK_CHARS);
    if (link.kind == LINK_SEED) {
        std::string again = seedLink(link.seed);
        RunLink read;
        FUZZ_CHECK(readLink(again.data(), again.size(), read, why));
        FUZZ_CHECK(read.kind == LINK_SEED && read.seed == link.seed);
    }
    if (link.kind != LINK_RUN) {
        return 0;
    }
    FUZZ_CHECK(link.frames >= 1 && link.script.events.size() <= MAX_LINK_EVENTS);
    for (const ScriptEvent& scripted : link.script.events) {
        FUZZ_CHECK(scripted.frame >= 1 && scripted.frame <= link.frames);
    }
    // Written back, in the shortest coding, it is no longer than what was read, and reads as
    // the same run.
    std::string fragment;
    FUZZ_CHECK(writeLink(link.seed, link.frames, link.script, fragment, why));
    FUZZ_CHECK(fragment.size() <= size);
    RunLink read;
    FUZZ_CHECK(readLink(fragment.data(), fragment.size(), read, why));
    FUZZ_CHECK(read.kind == LINK_RUN && read.seed == link.seed && read.frames == link.frames);
    FUZZ_CHECK(sameEvents(read.script, link.script));
    return 0;
}
