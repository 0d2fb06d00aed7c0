// Test fixtures: a started game on SDL's dummy display with a sheet of flat test colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/game.h"
#include "game/state.h"

// A folder of this test process's own, made on first use (under TEST_TMPDIR or TMPDIR, or /tmp)
// and removed with all it holds when the process ends, so that the test runs of two users, or
// two runs at once, never share a file. Ends with a slash.
const std::string& privateFolder();

// Flat colours of the test sheet's regions, so that a pixel tells which image drew it.
constexpr Uint32 TEST_PLAYER_RGB = 0xFF0000;
constexpr Uint32 TEST_WALL_RGB = 0x0000FF;
constexpr Uint32 TEST_TITLE_RGB = 0x00FF00;
constexpr Uint32 TEST_OTHER_RGB = 0x000000;
constexpr Uint32 WHITE_RGB = 0xFFFFFF;

// Writes a 32x256 sprite sheet whose three regions are flat test colours.
void writeTestSheet(const std::string& path);
// The pixel at (x, y) of a surface, as 0xRRGGBB.
Uint32 pixelAt(SDL_Surface* surface, int x, int y);
// Queues one event, as the window system would.
void pushKey(Uint8 type, SDLKey key);
void pushQuit();
void pushMouseMotion();
// The window gaining or losing what `what` names (SDL_APPINPUTFOCUS, SDL_APPACTIVE), as SDL
// reports it.
SDL_Event activeEvent(bool gain, Uint8 what);
void pushActive(bool gain, Uint8 what);

// Standard error sent to a scratch file for a while, to read what the code under test wrote.
struct StderrCapture {
    int savedStderr;
    std::FILE* file;
};
StderrCapture captureStderr();
// Puts standard error back and returns what was written to it meanwhile.
std::string capturedStderr(StderrCapture& capture);

struct Outcome {
    std::string output; // what the command wrote on standard output
    int status;         // its exit status, or -1 if it did not exit
};
// The whole of a file, or "" when it cannot be read.
std::string fileText(const std::string& path);
// At most `limit` bytes from the start, or from the end, of a file: for a file a running tool
// still writes, which a reader of the whole may never reach the end of.
std::string fileStart(const std::string& path, size_t limit);
std::string fileEnd(const std::string& path, size_t limit);
// Runs a shell command and collects its standard output and exit status.
Outcome runCommand(const std::string& command);
// Runs a shell command with its standard output on a pipe whose reader has already gone, and
// returns its exit status, or 128 plus the signal that ended it.
int statusWithOutputOnAClosedPipe(const std::string& command);

// Runs each test from a fresh directory of its own holding the test sheet (or none).
class GameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the game; the sheet is written first unless `withSheet` is false.
    void start(bool withSheet = true, int32_t seed = 0);
    void runFrames(int count);
    // Runs the 160 title frames, leaving the first play frame next.
    void skipTitle();

    GameState state{};
    Player player{};
    std::string directory;
    std::string previousDirectory;
    bool started = false;
};
