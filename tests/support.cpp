// Test fixtures: a scratch directory, the flat-colour sheet, pixel reads and event pushes.
#include "support.h"

#include "input/keys.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Gives the tests their surroundings: a folder, a game running in it, events to feed it, pixels to
// read back, and shell commands whose output and status are collected. privateFolder() is the root
// of it, since GameTest makes each test's directory inside that folder, enters it in SetUp and
// leaves it before removing it in TearDown. The SDL drivers are chosen in SetUp, before start()
// brings the game up. captureStderr() and capturedStderr() work as a pair, called once each per
// capture.
struct PrivateFolder {
    std::string path;
    bool made; // only a folder this process made is removed, never the one it is made in
    ~PrivateFolder() {
        if (made) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

PrivateFolder makePrivateFolder() {
    std::string pattern = testing::TempDir() + "gandrel-tests-XXXXXX";
    // mkdtemp writes the unique name over the six X's in place, so `pattern` holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder like " << pattern << ": " << std::strerror(errno);
        return PrivateFolder{testing::TempDir(), false};
    }
    return PrivateFolder{pattern + "/", true};
}

void fillRegion(SDL_Surface* sheet, SDL_Rect region, Uint32 rgb) {
    SDL_FillRect(sheet, &region, rgb);
}

} // namespace

const std::string& privateFolder() {
    // Made by the first call and destroyed at a normal exit; a forked child must leave by exec or
    // _exit, or it would remove the folder its parent still uses.
    static PrivateFolder folder = makePrivateFolder();
    return folder.path;
}

void writeTestSheet(const std::string& path) {
    SDL_Surface* sheet =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 256, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    ASSERT_NE(sheet, nullptr);
    // The whole sheet is painted first: done last, this would cover the three regions.
    fillRegion(sheet, SDL_Rect{0, 0, 32, 256}, TEST_OTHER_RGB);
    fillRegion(sheet, WALL_SRC, TEST_WALL_RGB);
    fillRegion(sheet, TITLE_SRC, TEST_TITLE_RGB);
    fillRegion(sheet, PLAYER_SRC, TEST_PLAYER_RGB);
    ASSERT_EQ(SDL_SaveBMP(sheet, path.c_str()), 0);
    SDL_FreeSurface(sheet);
}

Uint32 pixelAt(SDL_Surface* surface, int x, int y) {
    SDL_LockSurface(surface);
    // The pitch counts bytes and may exceed the width times 4, so the row is found in bytes before
    // the cast. The cast needs a surface of 32 bits a pixel, and nothing checks that x and y lie
    // inside it.
    auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
    Uint32 pixel = reinterpret_cast<Uint32*>(row)[x];
    SDL_UnlockSurface(surface);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return (Uint32(r) << 16) | (Uint32(g) << 8) | Uint32(b);
}

void pushKey(Uint8 type, SDLKey key) {
    SDL_Event event = keyEvent(type, key);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void pushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void pushMouseMotion() {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = 10;
    event.motion.y = 10;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

SDL_Event activeEvent(bool gain, Uint8 what) {
    SDL_Event event{};
    event.type = SDL_ACTIVEEVENT;
    event.active.type = SDL_ACTIVEEVENT;
    event.active.gain = gain ? 1 : 0;
    event.active.state = what;
    return event;
}

void pushActive(bool gain, Uint8 what) {
    SDL_Event event = activeEvent(gain, what);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

StderrCapture captureStderr() {
    // What is still buffered belongs to the real standard error, so it goes out before the
    // descriptor is switched.
    std::fflush(stderr);
    StderrCapture capture{dup(STDERR_FILENO), std::tmpfile()};
    // Without a scratch file standard error stays where it was, and capturedStderr() returns an
    // empty text.
    if (capture.file != nullptr) {
        dup2(fileno(capture.file), STDERR_FILENO);
    }
    return capture;
}

std::string capturedStderr(StderrCapture& capture) {
    // Flushed while the descriptor still leads to the scratch file, or the last words would miss
    // the capture.
    std::fflush(stderr);
    dup2(capture.savedStderr, STDERR_FILENO);
    close(capture.savedStderr);
    std::string text;
    if (capture.file == nullptr) {
        return text;
    }
    // The duplicated descriptor shares its offset with the file, which the writes left at the end.
    std::rewind(capture.file);
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, capture.file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(capture.file);
    capture.file = nullptr;
    return text;
}

Outcome runCommand(const std::string& command) {
    Outcome outcome{"", -1};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    size_t got = 0;
    // Read to the end before pclose, so that a command with much to say never blocks on a full
    // pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.output.append(buffer, got);
    }
    int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

int statusWithOutputOnAClosedPipe(const std::string& command) {
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    // Closed before the fork, so that neither process holds a reader and the command's first write
    // already finds the pipe broken.
    close(ends[0]);
    pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        // SIGPIPE as a shell or a launcher leaves it to the program it starts.
        signal(SIGPIPE, SIG_DFL);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child) {
        return -1;
    }
    // A command ended by SIGPIPE, signal 13, gives 141.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

void GameTest::SetUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    previousDirectory = std::filesystem::current_path().string();
    std::string pattern = privateFolder() + "game-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    std::filesystem::current_path(directory);
}

void GameTest::TearDown() {
    if (started) {
        shutDown(state);
    }
    SDL_Quit();
    // Left before it is removed, as the next SetUp asks for the current directory and needs one
    // that exists.
    std::filesystem::current_path(previousDirectory);
    std::filesystem::remove_all(directory);
}

void GameTest::start(bool withSheet, int32_t seed) {
    if (withSheet) {
        writeTestSheet(directory + "/sprites.bmp");
    }
    ASSERT_EQ(startUp(state, player, seed), 0) << SDL_GetError();
    // Reached only when startUp succeeded, so TearDown never shuts down a game that did not start.
    started = true;
}

void GameTest::runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        runFrame(state, player);
    }
}

void GameTest::skipTitle() {
    runFrames(TITLE_FRAMES);
    // A failure here returns from this helper only; the calling test goes on.
    ASSERT_EQ(state.phase, PHASE_PLAY);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fileStart(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(&text[0], static_cast<std::streamsize>(limit));
    // A file shorter than the limit ends the read early, and gcount tells how much of the buffer
    // is real.
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::string fileEnd(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return "";
    }
    // Opened at its end, the file tells its size at this moment; what a tool appends later is left
    // out. With a limit of 65536, a file of 100000 bytes is read from 34464, one of 100 from 0.
    std::streamoff size = in.tellg();
    std::streamoff from =
        size > static_cast<std::streamoff>(limit) ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(from);
    std::string text(static_cast<size_t>(size - from), '\0');
    in.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}
