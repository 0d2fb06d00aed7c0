// gandrel-bench: measures what the game costs beside a floor that does the same pixel work
// with no game in it. Figures only, one "name: value" a line; it judges nothing.
//
//   gandrel-bench           frame costs on SDL's dummy display, allocations, start-up, memory
//   gandrel-bench --paced   the real paced loop in the X server that DISPLAY names
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "autopilot.h"
#include "game/game.h"
#include "render/render.h"

// The benchmark's own allocation hook: every heap allocation in the process, SDL's included,
// goes through these, and is counted while `countAllocations` is set.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

bool countAllocations = false;
uint64_t allocations = 0;

void noteAllocation() {
    if (countAllocations) {
        ++allocations;
    }
}

} // namespace

extern "C" void* malloc(size_t size) {
    noteAllocation();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
    noteAllocation();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
extern "C" void* memalign(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** result, size_t alignment, size_t size) {
    noteAllocation();
    *result = __libc_memalign(alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

namespace {

constexpr int MEASURED_FRAMES = 100000;
constexpr int STARTUP_RUNS = 15;

int64_t cpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

int64_t median(std::vector<int64_t>& values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void figure(const char* name, double value, const char* format = "%.0f") {
    std::printf("%s: ", name);
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

long rssKib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

// One frame with the autopilot's keys for it, the way the window system would queue them.
void steerAndRun(GameState& state, Player& player, Autopilot& pilot) {
    SDL_Event events[MAX_PILOT_EVENTS];
    int count = steer(pilot, state, player, events);
    for (int i = 0; i < count; ++i) {
        SDL_PushEvent(&events[i]);
    }
    runFrame(state, player);
}

struct FrameCosts {
    std::vector<int64_t> play;
    std::vector<int64_t> title;
    std::vector<int64_t> gameOver;
    std::vector<int64_t> floor;
};

// The same pixel work as a play frame, with no game: a white fill, 42 strips and the craft
// blitted at fixed places much like a tunnel's, and a flip.
void floorFrame(GameState& state) {
    SDL_Surface* screen = state.screen;
    SDL_FillRect(screen, &screen->clip_rect, SDL_MapRGB(screen->format, 255, 255, 255));
    SDL_Rect player = {0, 100, 0, 0};
    SDL_Rect playerSource = PLAYER_SRC;
    SDL_UpperBlit(state.playerImage, &playerSource, screen, &player);
    for (int i = 0; i < COLUMN_COUNT; ++i) {
        SDL_Rect source = WALL_SRC;
        SDL_Rect top = {static_cast<Sint16>(16 * i - 8), -170, 0, 0};
        SDL_UpperBlit(state.wallImage, &source, screen, &top);
        source = WALL_SRC;
        SDL_Rect bottom = {static_cast<Sint16>(16 * i - 8), 170, 0, 0};
        SDL_UpperBlit(state.wallImage, &source, screen, &bottom);
    }
    SDL_Flip(screen);
}

void measureFrames(GameState& state, Player& player, FrameCosts& costs) {
    Autopilot pilot{false, false, false, 40};
    costs.play.reserve(MEASURED_FRAMES);
    costs.title.reserve(MEASURED_FRAMES);
    costs.gameOver.reserve(MEASURED_FRAMES);
    costs.floor.reserve(MEASURED_FRAMES);

    // Play: the autopilot keeps the craft in the passages; the frames after a crash, until
    // the next game, are run but not counted.
    while (static_cast<int>(costs.play.size()) < MEASURED_FRAMES) {
        bool playing = state.phase == PHASE_PLAY;
        int64_t start = cpuNanoseconds();
        steerAndRun(state, player, pilot);
        int64_t spent = cpuNanoseconds() - start;
        if (playing) {
            costs.play.push_back(spent);
        }
    }
    // Title and game over, held in their phase by keeping the timer from its end.
    for (Phase phase : {PHASE_TITLE, PHASE_GAME_OVER}) {
        std::vector<int64_t>& into = phase == PHASE_TITLE ? costs.title : costs.gameOver;
        state.phase = phase;
        for (int i = 0; i < MEASURED_FRAMES; ++i) {
            state.phaseTimer = 1;
            int64_t start = cpuNanoseconds();
            runFrame(state, player);
            into.push_back(cpuNanoseconds() - start);
        }
    }
    for (int i = 0; i < MEASURED_FRAMES; ++i) {
        int64_t start = cpuNanoseconds();
        floorFrame(state);
        costs.floor.push_back(cpuNanoseconds() - start);
    }
}

struct AllocationFigures {
    double perFrame;
    double perFrameWithoutCaption; // over the frames that leave the caption as it was
};

// SDL copies every new caption it is given, so the frames that change the caption (one in a
// hundred: each point) are counted apart from the rest.
AllocationFigures countAllocationsPerFrame(GameState& state, Player& player) {
    startGame(state, player);
    Autopilot pilot{false, false, false, 40};
    constexpr int FRAMES = 20000;
    char caption[64] = {};
    uint64_t total = 0;
    uint64_t quiet = 0;
    int quietFrames = 0;
    for (int i = 0; i < FRAMES; ++i) {
        std::snprintf(caption, sizeof caption, "%s", currentCaption());
        allocations = 0;
        countAllocations = true;
        steerAndRun(state, player, pilot);
        countAllocations = false;
        total += allocations;
        if (std::strcmp(caption, currentCaption()) == 0) {
            quiet += allocations;
            ++quietFrames;
        }
    }
    return AllocationFigures{static_cast<double>(total) / FRAMES,
                             static_cast<double>(quiet) / std::max(1, quietFrames)};
}

// Milliseconds from starting a probe process to its first flip, the median of several.
double startupMs(const char* self, const char* probe) {
    std::vector<int64_t> times;
    for (int run = 0; run < STARTUP_RUNS; ++run) {
        std::string command = std::string("'") + self + "' --probe " + probe;
        auto start = std::chrono::steady_clock::now();
        std::FILE* child = popen(command.c_str(), "r");
        char signal = 0;
        if (child == nullptr || std::fread(&signal, 1, 1, child) != 1) {
            std::fprintf(stderr, "gandrel-bench: the %s probe did not start\n", probe);
            std::exit(1);
        }
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
        pclose(child);
    }
    return median(times) / 1000.0;
}

// A probe: start up as the game does (or as a bare SDL program does), then say so at once.
int probe(const char* which) {
    if (std::strcmp(which, "game") == 0) {
        GameState state{};
        Player player{};
        if (startUp(state, player, 0) != 0) {
            return 1;
        }
    } else {
        if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
            return 1;
        }
        SDL_Surface* screen = SDL_SetVideoMode(SCREEN_W, SCREEN_H, SCREEN_BPP, SDL_DOUBLEBUF);
        if (screen == nullptr) {
            return 1;
        }
        SDL_Flip(screen);
    }
    std::fputc('!', stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

int dummyBench(const char* self) {
    GameState state{};
    Player player{};
    if (startUp(state, player, 20261218) != 0) {
        return 1;
    }
    if (state.playerImage == nullptr || state.wallImage == nullptr) {
        std::fprintf(stderr, "gandrel-bench: needs sprites.bmp beside it\n");
        return 1;
    }
    FrameCosts costs;
    measureFrames(state, player, costs);
    double play = static_cast<double>(median(costs.play));
    double floor = static_cast<double>(median(costs.floor));
    figure("play_frame_ns", play);
    figure("title_frame_ns", static_cast<double>(median(costs.title)));
    figure("gameover_frame_ns", static_cast<double>(median(costs.gameOver)));
    figure("floor_frame_ns", floor);
    figure("play_vs_floor", play / floor, "%.3f");
    AllocationFigures allocated = countAllocationsPerFrame(state, player);
    figure("allocations_per_frame", allocated.perFrame, "%.3f");
    figure("allocations_per_frame_caption_unchanged", allocated.perFrameWithoutCaption, "%.3f");
    figure("startup_ms", startupMs(self, "game"), "%.2f");
    figure("floor_startup_ms", startupMs(self, "floor"), "%.2f");
    figure("rss_kib", static_cast<double>(rssKib()));
    shutDown(state);
    return 0;
}

int pacedBench() {
    constexpr int FRAMES = 1200;
    constexpr int SKIPPED = 20; // the window settling in
    GameState state{};
    Player player{};
    if (startUp(state, player, 20261218) != 0) {
        return 1;
    }
    Autopilot pilot{false, false, false, 40};
    std::vector<double> periods;
    auto previous = std::chrono::steady_clock::now();
    for (int frame = 0; frame < FRAMES && state.phase != PHASE_QUIT; ++frame) {
        uint32_t frameStart = SDL_GetTicks();
        auto now = std::chrono::steady_clock::now();
        if (frame > SKIPPED) {
            periods.push_back(std::chrono::duration<double, std::milli>(now - previous).count());
        }
        previous = now;
        steerAndRun(state, player, pilot);
        paceFrame(state, frameStart);
    }
    shutDown(state);
    if (periods.empty()) {
        return 1;
    }
    double sum = 0;
    for (double period : periods) {
        sum += period;
    }
    double mean = sum / static_cast<double>(periods.size());
    std::sort(periods.begin(), periods.end());
    double p99 = periods[periods.size() * 99 / 100];
    figure("frames", static_cast<double>(periods.size()));
    figure("frame_period_mean_ms", mean, "%.3f");
    figure("frame_period_p99_ms", p99, "%.3f");
    figure("fps_vs_target", (1000.0 / mean) / (1000.0 / FRAME_MS), "%.4f");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The sheet lies beside the benchmark in the build folder.
    char self[4096] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string folder(self, static_cast<size_t>(length));
        folder = folder.substr(0, folder.rfind('/'));
        if (chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "gandrel-bench: cannot enter %s\n", folder.c_str());
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        return probe(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--paced") == 0) {
        if (std::getenv("DISPLAY") == nullptr) {
            std::fprintf(stderr, "gandrel-bench --paced needs an X server in DISPLAY\n");
            return 2;
        }
        return pacedBench();
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: gandrel-bench [--paced]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return dummyBench(self);
}
