// The solver's command line: bad options refused with status 2, help, and a standard output
// that cannot be written ending it at once with one line.
#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(fileText(errors), "");
}

// A script too long for the buffers in between (some 12,000 lines) meets each failure while
// the tool is still writing; --help, a few lines, meets it at the last flush.
TEST(SolveTool, AFailedWriteEndsItWithOneLine) {
    const std::string longRun = SOLVE + " --seed 7 --frames 10000";
    const std::string failed = "gandrel-solve: cannot write to standard output: ";
    struct Case {
        const char* name;
        std::string command; // standard error goes to the file named by $E
        int status;
        std::string expectedError;
    };
    // Writes to /dev/full fail with "No space left on device", and >&- starts the tool with no
    // standard output at all. A pipeline's status is that of its last command, here head, so the
    // tool's own is saved to a file and passed on by exit. Expecting 1 there means the broken pipe
    // is reported as an error; death by SIGPIPE would give 141.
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
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "solve-write-errors";
        // If cd fails, the tool never runs and creates no file. fileText then returns an empty
        // string, which fails the comparison, where a leftover file could have matched.
        std::remove(errors.c_str());
        // E is a shell variable, so each command can name the error file without containing its
        // path.
        Outcome run = runCommand("E='" + errors + "'; cd '" GANDREL_BUILD_DIR "' && " + c.command);
        std::string errorText = fileText(errors);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(errorText, c.expectedError) << c.name;
    }
}

} // namespace
