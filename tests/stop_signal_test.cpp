// The tools told to stop by SIGINT or SIGTERM, as Ctrl-C and kill tell them: each ends by the
// signal (the shell sees 128 plus its number), never as a success, after flushing what it wrote.
#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace {

const std::string BUILD = GANDREL_BUILD_DIR;
// No tool here ends by itself within hours: a run that outlasts this is killed and fails.
constexpr int BOUND_SECONDS = 60;

// The largest file a tool here may write, in the shell's blocks of 512 bytes: a trace writes
// hundreds of megabytes a second, and one that failed to stop would otherwise fill the disk.
constexpr int MAX_OUTPUT_BLOCKS = 4 * 1024 * 1024; // 2 GiB

// Starts `command` under sh, run from the build folder beside the sprite sheet, with SIGINT and
// SIGTERM as a shell leaves them to a job in the foreground, or SIGINT ignored as one without
// job control leaves it to a job in the background.
pid_t start(const std::string& command, bool interruptIgnored = false) {
    pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, interruptIgnored ? SIG_IGN : SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        std::string line = "cd '" + BUILD + "' && ulimit -f " + std::to_string(MAX_OUTPUT_BLOCKS) +
                           " && exec " + command;
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits, up to the bound, for `ready` to hold; false if it never did.
template <typename Ready> bool waitUntil(Ready ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(BOUND_SECONDS);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The status a shell would give for the child, or -1 if it was still running after the bound
// (it is killed then) or, with `atOnce`, still running at all.
int statusOf(pid_t child, bool atOnce = false) {
    int raw = 0;
    pid_t ended = 0;
    bool done = waitUntil([&] {
        ended = waitpid(child, &raw, WNOHANG);
        return ended != 0 || atOnce;
    });
    if (!done || ended != child) {
        if (!atOnce) {
            kill(child, SIGKILL);
            waitpid(child, &raw, 0);
        }
        return -1;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Whether `child` has not ended within `seconds`, watched all along; it is left running.
bool runsFor(pid_t child, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int raw = 0;
        if (waitpid(child, &raw, WNOHANG) != 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether the process `pid` is the program `name` and has waited out some frames: each
// frame's wait is a sleep, which the kernel counts as a voluntary switch.
bool waitingOutFrames(pid_t pid, const std::string& name) {
    std::string proc = "/proc/" + std::to_string(pid);
    char exe[PATH_MAX];
    ssize_t length = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    if (length <= 0) {
        return false;
    }
    std::string program(exe, static_cast<size_t>(length));
    if (program.size() < name.size() + 1 ||
        program.compare(program.size() - name.size() - 1, std::string::npos, "/" + name) != 0) {
        return false;
    }
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1)) >= 20;
        }
    }
    return false;
}

// Writes the fake clock's step whole: libfaketime reads the file on every clock reading, and
// one rewritten in place can be read empty in between.
void writeStep(const std::string& step, const char* text) {
    const std::string written = step + ".new";
    std::ofstream(written) << text;
    std::rename(written.c_str(), step.c_str());
}

std::string lastLine(const std::string& text) {
    size_t start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return start == std::string::npos ? text : text.substr(start + 1);
}

// The words of a line that ends with its newline, or none if it does not.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    if (line.empty() || line.back() != '\n') {
        return words;
    }
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Whole lines of each tool: a trace's frame, state, columns and caption; a pilot's event; a
// replay's frame and caption.
bool wholeTraceLine(const std::string& line) {
    std::vector<std::string> words = wordsOf(line);
    size_t bar = 1 + 10;
    size_t secondBar = bar + 1 + 3 * COLUMN_COUNT;
    return words.size() > secondBar + 1 && words[bar] == "|" && words[secondBar] == "|";
}

bool wholePilotLine(const std::string& line) {
    std::vector<std::string> words = wordsOf(line);
    return words.size() == 3 && (words[1] == "down" || words[1] == "up");
}

bool wholeCaptionLine(const std::string& line) {
    std::vector<std::string> words = wordsOf(line);
    return words.size() >= 3 && (words[1] == "gandrel" || words[1] == "score:");
}

TEST(StopSignals, EndEveryToolByTheSignalAfterWhatItWroteIsFlushed) {
    const std::string output = privateFolder() + "stopped-output";
    const std::string script = privateFolder() + "stopped.script";
    std::FILE* file = std::fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("200 down up\n300 up up\n", file);
    std::fclose(file);
    struct Case {
        const char* name;
        std::string command;
        int signal;
        // What the tool has written by the time it is told: some lines, or, for those that
        // write nothing until the end, nothing yet after a moment's start.
        std::string readyWhen;
        bool (*whole)(const std::string& line); // the last line written, if any, is whole
    };
    const Case cases[] = {
        {"trace, Ctrl-C", "./gandrel-trace --seed 7 --frames 2000000000", SIGINT, "\n",
         wholeTraceLine},
        {"trace, kill", "./gandrel-trace --seed 7 --frames 2000000000", SIGTERM, "\n",
         wholeTraceLine},
        {"pilot, Ctrl-C", "./gandrel-pilot 7 2000000000", SIGINT, "\n", wholePilotLine},
        {"solver, Ctrl-C", "./gandrel-solve --seed 7 --frames 1000000000", SIGINT, "", nullptr},
        {"solver, kill", "./gandrel-solve --seed 7 --frames 1000000000", SIGTERM, "", nullptr},
        // Paced: its wait between frames hears the signal.
        {"replay, kill",
         "env SDL_VIDEODRIVER=dummy ./gandrel-replay --seed 7 --script '" + script + "'", SIGTERM,
         "gandrel by mostavin\n", wholeCaptionLine},
        {"benchmark, Ctrl-C", "./gandrel-bench", SIGINT, "", nullptr},
    };
    for (const Case& c : cases) {
        if (c.command == "./gandrel-bench" &&
            access((BUILD + "/gandrel-bench").c_str(), X_OK) != 0) {
            continue; // a sanitized build has no benchmark
        }
        std::remove(output.c_str());
        pid_t tool = start(c.command + " >'" + output + "' 2>/dev/null");
        ASSERT_GT(tool, 0);
        if (c.readyWhen.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        } else {
            // The tools write faster than a reader of the whole file could ever catch up.
            EXPECT_TRUE(waitUntil([&] {
                return fileStart(output, 64 * 1024).find(c.readyWhen) != std::string::npos;
            })) << c.name;
        }
        kill(tool, c.signal);
        EXPECT_EQ(statusOf(tool), 128 + c.signal) << c.name;
        std::string written = fileEnd(output, 64 * 1024);
        if (c.whole != nullptr) {
            // Flushed up to the end of the last whole line, never cut in the middle of one.
            EXPECT_TRUE(c.whole(lastLine(written))) << c.name << ": " << lastLine(written);
        }
    }
    std::remove(output.c_str());
    std::remove(script.c_str());
}

// As the shell asked, a signal ignored at the start stays ignored; the other still ends it.
TEST(StopSignals, AnInterruptIgnoredFromTheStartStaysIgnored) {
    const std::string output = privateFolder() + "ignored-output";
    pid_t tool = start("./gandrel-trace --seed 7 --frames 2000000000 >'" + output + "'", true);
    ASSERT_GT(tool, 0);
    EXPECT_TRUE(waitUntil([&] { return !fileStart(output, 1).empty(); }));
    kill(tool, SIGINT);
    EXPECT_TRUE(runsFor(tool, 2)) << "still running";
    kill(tool, SIGTERM);
    EXPECT_EQ(statusOf(tool), 128 + SIGTERM);
    std::remove(output.c_str());
}

// The monotonic clock stepped back an hour under libfaketime while the frames are waited out:
// the frames go on a frame later, never an hour, and a stop or a close noted meanwhile ends
// the wait at once. (Each clock reading reads the step from a file, which the test rewrites.)
TEST(StopSignals, AClockSteppedBackCostsAFrameAndASignalIsHeardAtOnce) {
    std::string faketime =
        runCommand("ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1").output;
    if (faketime.empty()) {
        GTEST_SKIP() << "libfaketime is not installed (Debian's libfaketime)";
    }
    faketime.pop_back();
    const std::string step = privateFolder() + "clock-step";
    const std::string output = privateFolder() + "stepped-output";
    const std::string script = privateFolder() + "empty.script";
    std::ofstream{script};
    // A sanitized build's runtime must come first among the libraries, or be told not to mind.
    const std::string underFaketime = "env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD='" +
                                      faketime + "' FAKETIME_TIMESTAMP_FILE='" + step +
                                      "' FAKETIME_NO_CACHE=1 SDL_VIDEODRIVER=dummy ";
    struct Case {
        const char* name;
        std::string command;
        int signal; // sent a second after the step, or 0 for none
        int status;
        std::string written; // what the output holds in the end
        bool replay;         // whose first line shows it is in its frames; the game writes none
    };
    const Case cases[] = {
        {"replay, left to end", "./gandrel-replay --seed 7 --frames 170 --script '" + script + "'",
         0, 0, "0 gandrel by mostavin\n160 score: 0\n", true},
        {"replay, kill", "./gandrel-replay --seed 7 --script '" + script + "'", SIGTERM,
         128 + SIGTERM, "", true},
        {"the game, kill, a close", "./gandrel", SIGTERM, 0, "", false},
        {"the game, Ctrl-C, a close", "./gandrel", SIGINT, 0, "", false},
    };
    for (const Case& c : cases) {
        std::remove(output.c_str());
        writeStep(step, "+0\n");
        pid_t tool = start(underFaketime + c.command + " >'" + output + "' 2>/dev/null");
        ASSERT_GT(tool, 0);
        // The clock is stepped once the frames are being waited out.
        EXPECT_TRUE(waitUntil([&] {
            return c.replay ? fileText(output).find('\n') != std::string::npos
                            : waitingOutFrames(tool, "gandrel");
        })) << c.name;
        writeStep(step, "-3600\n");
        if (c.signal != 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            kill(tool, c.signal);
        }
        // Within the bound of a minute, where a wait for the schedule would take an hour.
        EXPECT_EQ(statusOf(tool), c.status) << c.name;
        if (!c.written.empty()) {
            EXPECT_EQ(fileText(output), c.written) << c.name;
        }
    }
}

} // namespace
