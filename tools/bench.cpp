// gandrel-bench: measures what the game costs beside a floor that does the same pixel work
// with no game in it. Figures only, one "name: value" a line; it judges nothing.
//
//   gandrel-bench           frame costs on SDL's dummy display, allocations, start-up, memory
//   gandrel-bench --paced [SECONDS]
//                           in the X server that DISPLAY names: the game's paced loop,
//                           millisecond pacing to compare and a floor with ideal pacing, each
//                           for SECONDS (60 if not given)
//   gandrel-bench --play SECONDS [SERVER_PID]
//                           the game's paced loop alone, on whatever SDL library and window
//                           settings the environment picks, with the X server's own CPU too
//                           when its process id is given (scripts/bench.sh runs this once for
//                           each way the compatibility layer can scale the window)
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "autopilot.h"
#include "game/game.h"
#include "headless.h"
#include "measure.h"
#include "platform/platform.h"
#include "render/render.h"
#include "runs/ghost.h"
#include "runs/script.h"
#include "signals.h"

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
constexpr int64_t MAX_PACED_SECONDS = 86400;
constexpr int STARTUP_RUNS = 15;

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
    return statusField("/proc/self/status", "VmRSS:");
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
        stopIfAsked();
    }
    // Title and game over, kept in their phase by keeping the timer from its end.
    for (Phase phase : {PHASE_TITLE, PHASE_GAME_OVER}) {
        std::vector<int64_t>& into = phase == PHASE_TITLE ? costs.title : costs.gameOver;
        state.phase = phase;
        for (int i = 0; i < MEASURED_FRAMES; ++i) {
            state.phaseTimer = 1;
            int64_t start = cpuNanoseconds();
            runFrame(state, player);
            into.push_back(cpuNanoseconds() - start);
            stopIfAsked();
        }
    }
    for (int i = 0; i < MEASURED_FRAMES; ++i) {
        int64_t start = cpuNanoseconds();
        floorFrame(state);
        costs.floor.push_back(cpuNanoseconds() - start);
        stopIfAsked();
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
        stopIfAsked();
    }
    return AllocationFigures{static_cast<double>(total) / FRAMES,
                             static_cast<double>(quiet) / std::max(1, quietFrames)};
}

// The page's ghost beside the game: the autopilot's game flown once with its events noted, at
// the frames of a run from its title, then again with that game as its ghost, stepped before
// each play frame and started anew at each game start as the page does; only the ghost's calls
// are counted.
double countGhostAllocationsPerFrame(GameState& state, Player& player) {
    constexpr int FRAMES = 20000;
    Ghost ghost;
    ghost.loaded = true;
    ghost.start = 1;
    for (int pass = 0; pass < 2; ++pass) {
        startGame(state, player);
        Autopilot pilot{false, false, false, 40};
        int64_t playFrame = 0;
        uint64_t counted = 0;
        if (pass == 1) {
            startGhostGame(ghost, state);
        }
        for (int i = 0; i < FRAMES; ++i) {
            SDL_Event events[MAX_PILOT_EVENTS];
            int count = steer(pilot, state, player, events);
            for (int e = 0; e < count; ++e) {
                SDL_PushEvent(&events[e]);
                if (pass == 0 && playFrame == i) {
                    ghost.script.events.push_back({TITLE_FRAMES + 1 + i, events[e]});
                }
            }
            Phase before = state.phase;
            allocations = 0;
            countAllocations = pass == 1;
            if (pass == 1 && state.phase == PHASE_PLAY) {
                stepGhost(ghost, state, true);
            }
            countAllocations = false;
            counted += allocations;
            runFrame(state, player);
            playFrame += state.phase == PHASE_PLAY && before == PHASE_PLAY ? 1 : 0;
            if (pass == 1 && before != PHASE_PLAY && state.phase == PHASE_PLAY) {
                allocations = 0;
                countAllocations = true;
                startGhostGame(ghost, state);
                countAllocations = false;
                counted += allocations;
            }
            stopIfAsked();
        }
        if (pass == 1) {
            return static_cast<double>(counted) / FRAMES;
        }
    }
    return 0;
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
        stopIfAsked();
    }
    return median(times) / 1000.0;
}

// A probe: start up as the game does (or as a bare SDL program does), then say so at once.
int probe(const char* which) {
    if (std::strcmp(which, "game") == 0) {
        GameState state{};
        Player player{};
        if (startHeadless(state, player, 0) != 0) {
            return 1;
        }
    } else {
        // The ideal program starts SDL as the game does, threads it never uses taken down.
        if (SDL_Init(SDL_INIT_EVERYTHING) != 0) {
            return 1;
        }
        stopUnusedSubsystems();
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
    catchStopSignals();
    GameState state{};
    Player player{};
    if (startHeadless(state, player, 20261218) != 0) {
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
    figure("ghost_allocations_per_frame", countGhostAllocationsPerFrame(state, player), "%.3f");
    figure("startup_ms", startupMs(self, "game"), "%.2f");
    figure("floor_startup_ms", startupMs(self, "floor"), "%.2f");
    figure("rss_kib", static_cast<double>(rssKib()));
    shutDown(state);
    return 0;
}

// How a paced run spends the time between frames.
enum Pacing {
    PACING_GAME,         // the game's own paceFrame
    PACING_MILLISECONDS, // SDL's millisecond clock and sleeps, to compare the game's against
    PACING_FLOOR,        // no game: the floor's pixel work and an ideal absolute schedule
};

// Millisecond pacing, to compare the game's against: SDL's millisecond clock, what is left of 16 ms
// since the frame began slept a millisecond at a time, yields through the last one, and SDL's queue
// emptied into the buffer on every pass.
void millisecondPaceFrame(GameState& state, uint32_t frameStart) {
    for (;;) {
        bufferEvents(state.buffered);
        int32_t firstElapsed = static_cast<int32_t>(SDL_GetTicks() - frameStart);
        if (firstElapsed >= FRAME_MS) {
            return;
        }
        int32_t wait = FRAME_MS - static_cast<int32_t>(SDL_GetTicks() - frameStart);
        if (wait <= 0) {
            return;
        }
        SDL_Delay(wait > 1 ? 1u : 0u);
    }
}

// Times the process's threads, SDL's own included, have gone to sleep and been woken, from the
// kernel's count of each one's switches.
long processWakeups() {
    long wakeups = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::string status = std::string("/proc/self/task/") + task->d_name + "/status";
        wakeups += statusField(status.c_str(), "voluntary_ctxt_switches:");
    }
    closedir(tasks);
    return wakeups;
}

struct PacedRun {
    double cpuPercent; // the whole process, SDL's threads included, over the run
    double periodMeanMs;
    double periodP99Ms;
    int frames; // flips within the run's length
    double driftMs;
    double wakeupsPerSecond;
};

// Runs frames paced one way for `seconds`, stamping each flip on the monotonic clock.
PacedRun pacedRun(GameState& state, Player& player, Autopilot& pilot, Pacing pacing, int seconds) {
    std::vector<int64_t> flips;
    flips.reserve(static_cast<size_t>(seconds) * 100);
    int64_t cpuStart = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    long wakeupsStart = processWakeups();
    int64_t start = monotonicNow();
    int64_t end = start + int64_t{seconds} * 1000000000;
    state.frameDue = start;
    int64_t due = start;
    for (;;) {
        uint32_t frameStart = SDL_GetTicks();
        if (pacing == PACING_FLOOR) {
            floorFrame(state);
        } else {
            steerAndRun(state, player, pilot);
        }
        int64_t flipped = monotonicNow();
        if (flipped >= end || state.phase == PHASE_QUIT || stopAsked()) {
            break;
        }
        flips.push_back(flipped);
        if (pacing == PACING_GAME) {
            paceFrame(state);
        } else if (pacing == PACING_MILLISECONDS) {
            millisecondPaceFrame(state, frameStart);
        } else {
            due += FRAME_NS;
            sleepUntil(due);
        }
    }
    double wall = static_cast<double>(monotonicNow() - start);
    PacedRun run{};
    run.cpuPercent =
        100.0 * static_cast<double>(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) / wall;
    run.wakeupsPerSecond = static_cast<double>(processWakeups() - wakeupsStart) / (wall / 1e9);
    run.frames = static_cast<int>(flips.size());
    if (flips.size() < 2) {
        return run;
    }
    std::vector<double> periods;
    for (size_t i = 1; i < flips.size(); ++i) {
        periods.push_back(static_cast<double>(flips[i] - flips[i - 1]) / 1e6);
    }
    double span = static_cast<double>(flips.back() - flips.front()) / 1e6;
    run.periodMeanMs = span / static_cast<double>(periods.size());
    run.driftMs = span - static_cast<double>(periods.size()) * FRAME_MS;
    std::sort(periods.begin(), periods.end());
    run.periodP99Ms = periods[periods.size() * 99 / 100];
    return run;
}

void pacedFigures(const char* prefix, const PacedRun& run, int seconds) {
    std::string name = prefix;
    figure((name + "frame_period_mean_ms").c_str(), run.periodMeanMs, "%.4f");
    figure((name + "frame_period_p99_ms").c_str(), run.periodP99Ms, "%.3f");
    figure((name + "frames_in_" + std::to_string(seconds) + "s").c_str(), run.frames);
    figure((name + "drift_ms").c_str(), run.driftMs, "%.2f");
    figure((name + "wakeups_per_second").c_str(), run.wakeupsPerSecond);
}

// The game as the paced loops run it: started once, with its pictures, the autopilot flying,
// and a second of play for the window to settle in. False when it cannot be had.
bool startPacedGame(GameState& state, Player& player, Autopilot& pilot) {
    if (startUp(state, player, 20261218) != 0) {
        return false;
    }
    if (state.playerImage == nullptr || state.wallImage == nullptr) {
        std::fprintf(stderr, "gandrel-bench: needs sprites.bmp beside it\n");
        return false;
    }
    pacedRun(state, player, pilot, PACING_GAME, 1); // the window settling in
    return true;
}

// Deliberate: a paced run that a signal or the window's close cut short measured less than it
// says, and its figures would pass for results. Says so and ends by the signal, if one came;
// returns whether the run was cut short.
bool interrupted(const GameState& state) {
    if (!stopAsked() && state.phase != PHASE_QUIT) {
        return false;
    }
    std::fprintf(stderr, "gandrel-bench: interrupted (%s) before the runs were over: no figures\n",
                 stopAsked() ? stopSignalName() : "the window was closed");
    stopIfAsked();
    return true;
}

// The game's paced loop, millisecond pacing and the floor, one after another in one process
// with one SDL start-up, so that all three share the same library threads and window. The floor
// is the ideal program: SDL started as the game starts it, less the threads the game takes
// down, the same pixel work, a flip and an absolute sleep to each frame.
int pacedBench(int seconds) {
    GameState state{};
    Player player{};
    Autopilot pilot{false, false, false, 40};
    if (!startPacedGame(state, player, pilot)) {
        return 1;
    }
    PacedRun floor = pacedRun(state, player, pilot, PACING_FLOOR, seconds);
    PacedRun game = pacedRun(state, player, pilot, PACING_GAME, seconds);
    PacedRun old = pacedRun(state, player, pilot, PACING_MILLISECONDS, seconds);
    shutDown(state);
    if (interrupted(state)) {
        return 1;
    }

    figure("paced_seconds", seconds);
    figure("ideal_frames", std::ceil(seconds * 1000.0 / FRAME_MS));
    figure("floor_cpu_percent", floor.cpuPercent, "%.2f");
    figure("cpu_percent", game.cpuPercent, "%.2f");
    figure("cpu_vs_floor", game.cpuPercent / floor.cpuPercent, "%.3f");
    figure("wakeups_vs_floor", game.wakeupsPerSecond / floor.wakeupsPerSecond, "%.3f");
    pacedFigures("", game, seconds);
    pacedFigures("floor_", floor, seconds);
    figure("old_cpu_percent", old.cpuPercent, "%.2f");
    figure("old_cpu_vs_floor", old.cpuPercent / floor.cpuPercent, "%.3f");
    pacedFigures("old_", old, seconds);
    return 0;
}

// CPU time, in nanoseconds, that another process (the X server) has used so far; -1 if it
// cannot be read.
int64_t otherProcessCpuNanoseconds(long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::FILE* stat = std::fopen(path, "r");
    if (stat == nullptr) {
        return -1;
    }
    char line[1024] = {};
    bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The command name in parentheses may hold spaces: the fields are counted after it, the
    // user and system times being the 14th and 15th of the line.
    const char* after = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0;
    unsigned long system = 0;
    if (after == nullptr ||
        std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                    &system) != 2) {
        return -1;
    }
    return static_cast<int64_t>(user + system) * (1000000000 / sysconf(_SC_CLK_TCK));
}

// The game's paced loop alone, as it runs under whatever the environment chose: the library,
// and on the compatibility layer its window scale and the way it scales.
int playBench(int seconds, long serverPid) {
    GameState state{};
    Player player{};
    Autopilot pilot{false, false, false, 40};
    if (!startPacedGame(state, player, pilot)) {
        return 1;
    }
    int64_t serverStart = serverPid > 0 ? otherProcessCpuNanoseconds(serverPid) : -1;
    int64_t start = monotonicNow();
    PacedRun play = pacedRun(state, player, pilot, PACING_GAME, seconds);
    int64_t wall = monotonicNow() - start;
    int64_t serverEnd = serverPid > 0 ? otherProcessCpuNanoseconds(serverPid) : -1;
    shutDown(state);
    if (interrupted(state)) {
        return 1;
    }

    figure("paced_seconds", seconds);
    figure("cpu_percent", play.cpuPercent, "%.2f");
    if (serverStart >= 0 && serverEnd >= serverStart) {
        figure("server_cpu_percent",
               100.0 * static_cast<double>(serverEnd - serverStart) / static_cast<double>(wall),
               "%.2f");
    }
    pacedFigures("", play, seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    prepareProcess();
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
        useDummyDrivers();
        return probe(argv[2]);
    }
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--paced") == 0) {
        int64_t seconds = 60;
        if (argc == 3 && !parseNumber(argv[2], 1, MAX_PACED_SECONDS, seconds)) {
            std::fprintf(stderr,
                         "gandrel-bench: --paced takes a whole number of seconds from 1 to %lld, "
                         "not %s\n",
                         static_cast<long long>(MAX_PACED_SECONDS), quoteText(argv[2]).c_str());
            return 2;
        }
        if (std::getenv("DISPLAY") == nullptr) {
            std::fprintf(stderr, "gandrel-bench --paced needs an X server in DISPLAY\n");
            return 2;
        }
        catchStopSignals();
        return pacedBench(static_cast<int>(seconds));
    }
    if (argc >= 3 && argc <= 4 && std::strcmp(argv[1], "--play") == 0) {
        int seconds = std::atoi(argv[2]);
        long serverPid = argc == 4 ? std::atol(argv[3]) : 0;
        if (seconds < 1 || serverPid < 0) {
            std::fprintf(stderr, "usage: gandrel-bench --play SECONDS [SERVER_PID]\n");
            return 2;
        }
        catchStopSignals();
        return playBench(seconds, serverPid);
    }
    if (argc != 1) {
        std::fprintf(stderr,
                     "usage: gandrel-bench [--paced [SECONDS] | --play SECONDS [SERVER_PID]]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return dummyBench(self);
}
