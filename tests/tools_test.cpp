// The build's and the benchmark's tools, seen from outside: what they say when they cannot go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support.h"

namespace {

const std::string BUILD = GANDREL_BUILD_DIR;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Said {
    Outcome outcome;
    std::string errors;
};

// Runs a shell command from the test's own folder, with what it says on standard error.
Said run(const std::string& command) {
    std::string errors = testing::TempDir() + "tool-errors";
    Said said{runCommand(command + " 2>" + errors), ""};
    said.errors = fileText(errors);
    return said;
}

TEST(MakeSprites, ABadColourIsRefusedWithTheLineThatHasIt) {
    std::string source = testing::TempDir() + "bad-colour.txt";
    std::ofstream(source) << "color . ffffff\ncolor x 12zz56\nsize 4 4\n";
    Said said = run(BUILD + "/makesprites " + source + " " + testing::TempDir() + "bad.bmp");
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
