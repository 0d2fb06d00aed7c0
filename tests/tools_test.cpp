// The build's and the benchmark's tools, seen from outside: what they say when they cannot go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support.h"

namespace {

const std::string BUILD = GANDREL_BUILD_DIR;

struct Said {
    Outcome outcome;
    std::string errors;
};

// Runs a shell command from the test's own folder, with what it says on standard error.
Said run(const std::string& command) {
    std::string errors = privateFolder() + "tool-errors";
    Said said{runCommand(command + " 2>" + errors), ""};
    said.errors = fileText(errors);
    return said;
}

std::string lastLine(const std::string& text) {
    size_t start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return start == std::string::npos || text.size() < 2 ? text : text.substr(start + 1);
}

// A tool whose reader has gone, or whose disk is full, stops at once: the frame counts here
// would take hours to run out. Only standard error is left to say why.
TEST(Tools, StopAtOnceWithOneLineWhenTheirOutputCannotBeWritten) {
    // Each tool is bounded itself, wherever it stands in its command, so that one that failed to
    // stop fails its case instead of holding up the run.
    const std::string bounded = "timeout 120 " + BUILD;
    const std::string trace = bounded + "/gandrel-trace --seed 7 --frames 2000000000";
    const std::string pilot = bounded + "/gandrel-pilot 7 2000000000";
    // On SDL's dummy display, as the unit tests run; its first line is written at start-up.
    const std::string replay =
        "echo '9 down up' | " + bounded + "/gandrel-replay --seed 7 --script -";
    const std::string errors = privateFolder() + "tool-errors";
    struct Case {
        std::string command;
        bool closedPipe; // otherwise standard output as the command gives it
        int status;
        std::string lastError;
    };
    const Case cases[] = {
        {trace, true, 1, "gandrel-trace: cannot write to standard output: Broken pipe\n"},
        {pilot, true, 1, "gandrel-pilot: cannot write to standard output: Broken pipe\n"},
        {trace + " >/dev/full", false, 1,
         "gandrel-trace: cannot write to standard output: No space left on device\n"},
        {pilot + " >/dev/full", false, 1,
         "gandrel-pilot: cannot write to standard output: No space left on device\n"},
        {trace + " >&-", false, 2,
         "gandrel-trace: standard output is closed: there is nowhere to write\n"},
        {pilot + " >&-", false, 2,
         "gandrel-pilot: standard output is closed: there is nowhere to write\n"},
        {replay, true, 1, "gandrel-replay: cannot write to standard output: Broken pipe\n"},
        {replay + " >/dev/full", false, 1,
         "gandrel-replay: cannot write to standard output: No space left on device\n"},
        {replay + " >&-", false, 2,
         "gandrel-replay: standard output is closed: there is nowhere to write\n"},
    };
    for (const Case& c : cases) {
        std::string command = c.command + " 2>" + errors;
        int status =
            c.closedPipe ? statusWithOutputOnAClosedPipe(command) : runCommand(command).status;
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(lastLine(fileText(errors)), c.lastError) << c.command;
    }
}

TEST(MakeSprites, ABadColourIsRefusedWithTheLineThatHasIt) {
    std::string source = privateFolder() + "bad-colour.txt";
    std::ofstream(source) << "color . ffffff\ncolor x 12zz56\nsize 4 4\n";
    Said said = run(BUILD + "/makesprites " + source + " " + privateFolder() + "bad.bmp");
    EXPECT_EQ(said.outcome.status, 1);
    EXPECT_EQ(said.errors,
              "makesprites: line 2: bad color 12zz56: not six hexadecimal digits (RRGGBB)\n");
}

class Bench : public ::testing::Test {
  protected:
    void SetUp() override {
        // The benchmark counts allocations with a malloc of its own, so a sanitized build has none.
        if (access(BENCH.c_str(), X_OK) != 0) {
            GTEST_SKIP() << "no benchmark in this build";
        }
    }
    const std::string BENCH = BUILD + "/gandrel-bench";
};

TEST_F(Bench, RefusesSecondsThatAreNotAWholeNumber) {
    for (const char* seconds : {"60abc", "0", "-5", "1e3", ""}) {
        Said said = run("DISPLAY=:0 " + BENCH + " --paced '" + seconds + "'");
        EXPECT_EQ(said.outcome.status, 2) << seconds;
        EXPECT_NE(said.errors.find("--paced takes a whole number of seconds"), std::string::npos)
            << seconds << ": " << said.errors;
        EXPECT_EQ(said.outcome.output, "") << seconds;
    }
}

// SDL's dummy display stands in for an X server; the signal comes during the floor's run.
TEST_F(Bench, APacedRunStoppedBySigtermSaysSoAndGivesNoFigures) {
    Said said = run("DISPLAY=:0 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "
                    "--preserve-status -s TERM 3 " +
                    BENCH + " --paced 30");
    EXPECT_EQ(said.outcome.status, 128 + 15);
    EXPECT_EQ(said.outcome.output, "") << "no figures";
    EXPECT_EQ(said.errors,
              "gandrel-bench: interrupted (SIGTERM) before the runs were over: no figures\n");
}

} // namespace
