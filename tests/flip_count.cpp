// Benchmark seam, preloaded into the game ahead of its SDL 1.2 library: counts the frames the
// game shows, its calls of SDL_Flip, into the file GANDREL_FLIP_COUNT names, rewritten in place
// after each flip (one line, the count), so that a watcher reads how many frames ran.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct SDL_Surface;

namespace {

int64_t flips = 0;
int countFile = -2; // not yet opened; -1 when no file is named

void writeCount() {
    if (countFile == -2) {
        const char* path = std::getenv("GANDREL_FLIP_COUNT");
        countFile = path != nullptr ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (countFile < 0) {
        return;
    }
    char line[32];
    int length = std::snprintf(line, sizeof line, "%20lld\n", static_cast<long long>(flips));
    if (pwrite(countFile, line, static_cast<size_t>(length), 0) != length) {
        std::perror("flip_count: pwrite");
    }
}

} // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
    using Flip = int (*)(SDL_Surface*);
    static Flip flip = reinterpret_cast<Flip>(dlsym(RTLD_NEXT, "SDL_Flip"));
    int result = flip(screen);
    ++flips;
    writeCount();
    return result;
}
