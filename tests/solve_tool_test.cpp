// The solver's command line: bad options refused with status 2, help, a standard output that
// cannot be written ending it at once with one line, and its progress on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "support.h"

namespace {

// Goes unquoted into the shell commands below, so the build path must hold nothing the shell would
// split or expand.
const std::string SOLVE = GANDREL_BUILD_DIR "/gandrel-solve";

TEST(SolveTool, RefusesBadOptionsWithNothingOnStandardOutput) {
    struct Case {
        const char* name;
        std::string arguments;
        std::string expectedError;
    };
    // The numeric cases sit just outside their ranges: -2147483649 is one below the smallest
    // 32-bit integer, 0 one below the first frame count, and 2147483488 one above the last.
    const Case cases[] = {
        {"no options", "", "--seed is missing"},
        {"no frames", "--seed 1", "--frames is missing"},
        {"unknown option", "--seed 1 --frames 2 --script x", "unknown option '--script'"},
        {"missing value", "--frames 2 --seed", "--seed needs a value"},
        {"seed out of range", "--seed -2147483649 --frames 2", "the seed must be"},
        {"seed with a plus", "--seed +5 --frames 2", "not '+5'"},
        {"zero frames", "--seed 1 --frames 0", "the play frame count must be"},
        {"frames past the run's last", "--seed 1 --frames 2147483488",
         "from 1 to 2147483487, not '2147483488'"},
        {"seed twice", "--seed 1 --frames 2 --seed 1", "--seed is given twice"},
        {"stats twice", "--stats --seed 1 --frames 2 --stats", "--stats is given twice"},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "solve-errors";
        // runCommand collects standard output alone, so errors go to a file. The redirection
        // empties that file each time, and no text from an earlier case remains.
        Outcome run = runCommand(SOLVE + " " + c.arguments + " 2>" + errors);
        std::string errorText = fileText(errors);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_EQ(errorText.rfind("gandrel-solve: ", 0), 0u) << c.name << ": " << errorText;
        EXPECT_NE(errorText.find(c.expectedError), std::string::npos)
            << c.name << ": " << errorText;
    }
}

TEST(SolveTool, HelpGoesToStandardOutputWithStatusZero) {
    std::string errors = privateFolder() + "solve-help-errors";
    Outcome run = runCommand(SOLVE + " --help 2>" + errors);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("usage: gandrel-solve --seed S --frames N", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("Exit status"), std::string::npos);
    EXPECT_NE(run.output.find("Cost: "), std::string::npos);
    EXPECT_EQ(fileText(errors), "");
}

// A script too long for the buffers in between (some 12,000 lines) meets each failure while
// the tool is still writing; --help, a few lines, meets it at the last flush. A temporary
// file that cannot be made ends it alike.
TEST(SolveTool, AFailedWriteEndsItWithOneLine) {
    const std::string longRun = SOLVE + " --seed 7 --frames 10000";
    const std::string failed = "gandrel-solve: cannot write to standard output: ";
    struct Case {
        const char* name;
        std::string command; // standard error goes to the file named by $E
        int status;
        std::string expectedError;
    };
    const Case cases[] = {
        {"a full disk", longRun + " >/dev/full 2>\"$E\"", 1, failed + "No space left on device\n"},
        {"help to a full disk", SOLVE + " --help >/dev/full 2>\"$E\"", 1,
         failed + "No space left on device\n"},
        {"standard output closed", longRun + " >&- 2>\"$E\"", 2,
         "gandrel-solve: standard output is closed: there is nowhere to write\n"},
        {"a reader that goes away",
         "{ " + longRun +
             " 2>\"$E\"; echo $? >\"$E.status\"; } | head -c 1 >/dev/null; exit "
             "\"$(cat \"$E.status\")\"",
         1, failed + "Broken pipe\n"},
        // The input the states share goes to a temporary file once there is enough of it.
        {"no temporary folder", "TMPDIR=/nonexistent " + longRun + " >/dev/null 2>\"$E\"", 1,
         "gandrel-solve: cannot keep the search's input in a temporary file in /nonexistent: "
         "No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "solve-write-errors";
        std::remove(errors.c_str());
        Outcome run = runCommand("E='" + errors + "'; cd '" GANDREL_BUILD_DIR "' && " + c.command);
        std::string errorText = fileText(errors);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(errorText, c.expectedError) << c.name;
    }
}

// The figure `name` of a --stats run's standard error, or -1.
long figureOf(const std::string& stats, const std::string& name) {
    size_t at = stats.find("\n" + name + ": ");
    return at == std::string::npos ? -1 : std::stol(stats.substr(at + name.size() + 3));
}

// The input that every state held shares goes out of memory as the search goes: what stays is
// the input in which they differ, about as much at 20,000 play frames as at a million.
TEST(SolveTool, ALongRunHoldsInMemoryOnlyTheInputItsStatesDifferIn) {
    std::string errors = privateFolder() + "solve-long-errors";
    Outcome run = runCommand("cd '" GANDREL_BUILD_DIR "' && " + SOLVE +
                             " --seed 1 --frames 20000 --stats 2>" + errors + " | wc -l");
    std::string stats = "\n" + fileText(errors);
    EXPECT_EQ(run.status, 0);
    EXPECT_GT(std::stol(run.output), 20000) << "a script of some 24,000 lines";
    EXPECT_GE(figureOf(stats, "input_frames_written_out"), 10000) << stats;
    EXPECT_LE(figureOf(stats, "input_frames_in_memory_most"), 16384) << stats;
}

// Reads what the terminal shows until `until` says it is enough or the terminal closes, for up
// to a minute; returns whether `until` was met.
template <typename Until> bool readTerminal(int terminal, std::string& shown, Until until) {
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!until(shown) && std::chrono::steady_clock::now() < end) {
        pollfd ready = {terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char bytes[4096];
        ssize_t count = read(terminal, bytes, sizeof bytes);
        if (count <= 0) {
            return until(shown); // the tool has gone, and its side of the terminal with it
        }
        shown.append(bytes, static_cast<size_t>(count));
    }
    return until(shown);
}

// A long run on a terminal says how far it has come, a line rewritten in place; Ctrl-C ends it
// by the signal and leaves that line standing. (Every other test reads its standard error
// from a file or a pipe, where it says nothing of the kind.)
TEST(SolveTool, OnATerminalALongRunShowsItsProgress) {
    int terminal = -1;
    pid_t solver = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(solver, 0);
    if (solver == 0) {
        int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDOUT_FILENO);
        signal(SIGINT, SIG_DFL);
        if (chdir(GANDREL_BUILD_DIR) == 0) {
            execl(SOLVE.c_str(), "gandrel-solve", "--seed", "7", "--frames", "1000000000",
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    std::string shown;
    // Two lines, so that the first is seen whole.
    bool progress = readTerminal(terminal, shown, [](const std::string& text) {
        size_t first = text.find(" left");
        return first != std::string::npos && text.find(" left", first + 1) != std::string::npos;
    });
    kill(solver, SIGINT);
    readTerminal(terminal, shown, [](const std::string&) { return false; });
    int raw = 0;
    ASSERT_EQ(waitpid(solver, &raw, 0), solver);
    close(terminal);
    EXPECT_TRUE(progress) << shown;
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << raw;
    size_t line = shown.rfind("\rgandrel-solve: searching: play frame ");
    ASSERT_NE(line, std::string::npos) << shown;
    std::string last = shown.substr(line + 1);
    EXPECT_NE(last.find(" of 1,000,000,000, "), std::string::npos) << last;
    EXPECT_NE(last.find(" a second, "), std::string::npos) << last;
    EXPECT_NE(last.find(" left"), std::string::npos) << last;
    EXPECT_EQ(shown.back(), '\n') << "the line is ended when the run is";
}

} // namespace
