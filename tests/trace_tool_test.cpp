// The trace tool's command line and scripts: good runs, and bad input refused with status 2.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "runs/link.h"
#include "runs/script.h"
#include "support.h"

namespace {

// The macro has to be a string literal, since it is joined to the next literal at compile time.
// The path goes unquoted into shell commands below, so a build directory with a space in its name
// would split into two words.
const std::string TRACE = GANDREL_BUILD_DIR "/gandrel-trace";
const std::string PILOT = GANDREL_BUILD_DIR "/gandrel-pilot";
const std::string REPLAY = GANDREL_BUILD_DIR "/gandrel-replay";
// A tool that blocked on its input would fail its case here instead of hanging the tests.
const std::string WITHIN_A_MINUTE = "timeout 60 ";

// Writes `text` to `name` in the private folder and returns the path, ready to go into a command.
// The stream is a temporary, so the file is flushed and closed at the end of its statement, before
// a tool can open it. A name used again overwrites the earlier script.
std::string scriptFile(const std::string& name, const std::string& text) {
    std::string path = privateFolder() + name;
    std::ofstream(path) << text;
    return path;
}

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1. The exact counts
// below thus also check that the output ends its last line.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A shell word holding `text`, any bytes but NUL: printf turns the escapes back into bytes.
std::string shellBytes(const std::string& escaped) {
    // The double quotes keep a leading tab or newline inside one word. Command substitution drops
    // newlines at the end, so a newline can be tested only before other characters. `escaped` is
    // printf's format within single quotes: it may hold neither a percent sign meant literally nor
    // a single quote.
    return "\"$(printf '" + escaped + "')\"";
}

// The last line without its newline. The text must end with one, or the last character is lost in
// its place.
std::string lastLine(const std::string& text) {
    size_t end = text.size() - 1;
    // The search starts before the final newline so as to find the one that ends the line above.
    // For "a\nbc\n", end is 4 and start is 1, which gives the 2 characters from index 2. With a
    // single line start is npos, and the unsigned length end - npos - 1 wraps round to end, the
    // whole line.
    size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

// Covers both ways a run ends: at its frame count, and at a quit before it. The seeds are a
// negative one and 4294967295, the greatest that is taken; the next number up is refused in the
// test below.
TEST(TraceTool, PrintsOneLinePerFrameAndStopsAfterAQuit) {
    Outcome run = runCommand(TRACE + " --seed -5 --frames 3 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(lineCount(run.output), 3);
    // After the first bar come the 21 columns as gap, x and y, still in their start layout: x goes
    // from 320 to 640 in steps of 16.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              "1 3 1 0 0 0 0 0 0 0 0 | "
              "80 320 -120 80 336 -120 80 352 -120 80 368 -120 80 384 -120 80 400 -120 "
              "80 416 -120 80 432 -120 80 448 -120 80 464 -120 80 480 -120 80 496 -120 "
              "80 512 -120 80 528 -120 80 544 -120 80 560 -120 80 576 -120 80 592 -120 "
              "80 608 -120 80 624 -120 80 640 -120 | gandrel by mostavin");

    // The doubled backslash leaves \n for the shell's printf to turn into a newline. The script
    // comes through standard input, which `--script -` names.
    Outcome quit = runCommand("printf '5 quit\\n' | " + TRACE +
                              " --seed 4294967295 --frames 100 --script - 2>/dev/null");
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(lineCount(quit.output), 5);
    // The line starts with its frame number, so the fifth and last line is that of the quit's own
    // frame, and none of the other 95 frames is printed.
    EXPECT_EQ(lastLine(quit.output).substr(0, 6), "5 1 5 ") << "the quit frame is printed";
}

TEST(TraceTool, RefusesBadInputWithNothingOnStandardOutput) {
    std::string tooMany;
    for (int i = 0; i < 101; ++i) {
        tooMany += "1 mouse\n";
    }
    std::string fifo = privateFolder() + "trace-fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string script = scriptFile("ok", "1 quit\n");
    std::string fifteenZeros;
    for (int i = 0; i < 15; ++i) {
        fifteenZeros += "\\x00"; // what fits of a NUL's escape in the shortened quote
    }
    struct Case {
        const char* name;
        std::string arguments;
        std::string expectedError;
    };
    const Case cases[] = {
        {"no options", "", "--seed is missing"},
        {"unknown option", "--seed 1 --frames 2 --fast", "unknown option '--fast'"},
        {"missing seed value", "--frames 2 --seed", "--seed needs a value"},
        {"non-numeric seed", "--seed abc --frames 2", "the seed must be"},
        {"seed out of range", "--seed 4294967296 --frames 2", "the seed must be"},
        {"seed with a plus", "--seed +5 --frames 2", "the seed must be"},
        {"seed after a space", "--seed ' 5' --frames 2", "not ' 5'"},
        {"seed after a tab", "--seed " + shellBytes("\\t5") + " --frames 2", "not '\\t5'"},
        {"seed after a newline", "--seed " + shellBytes("\\n5") + " --frames 2", "not '\\n5'"},
        {"frames after a vertical tab", "--seed 1 --frames " + shellBytes("\\v5"), "not '\\v5'"},
        {"frames after a form feed", "--seed 1 --frames " + shellBytes("\\f5"), "not '\\f5'"},
        {"frames after a return", "--seed 1 --frames " + shellBytes("\\r5"), "not '\\r5'"},
        {"frames before a space", "--seed 1 --frames '5 '", "the frame count must be"},
        {"missing frames", "--seed 1", "--frames is missing"},
        {"non-numeric frames", "--seed 1 --frames 12x", "the frame count must be"},
        {"no frames", "--seed 1 --frames 0", "the frame count must be"},
        {"seed twice", "--seed 1 --frames 2 --seed 1", "--seed is given twice"},
        {"frames twice", "--frames 2 --seed 1 --frames 3", "--frames is given twice"},
        {"script twice", "--seed 1 --frames 2 --script " + script + " --script " + script,
         "--script is given twice"},
        {"unreadable script", "--seed 1 --frames 2 --script /no/such/script",
         "cannot read the script '/no/such/script': No such file or directory"},
        {"empty script name", "--seed 1 --frames 2 --script ''", "--script needs a file name"},
        {"a directory", "--seed 1 --frames 2 --script /", "'/' is not a regular file"},
        {"a FIFO", "--seed 1 --frames 2 --script " + fifo, "is not a regular file"},
        {"a device", "--seed 1 --frames 2 --script /dev/zero", "is not a regular file"},
        {"closed standard input", "--seed 1 --frames 2 --script - <&-", "standard input is closed"},
        {"endless zeros on standard input", "--seed 1 --frames 2 --script - </dev/zero",
         "'-': line 1: longer than 1024 bytes: '" + fifteenZeros + "'...\n"},
        {"a line one byte too long",
         "--seed 1 --frames 2 --script " +
             scriptFile("long", "1 quit\n# " + std::string(MAX_SCRIPT_LINE_BYTES - 1, 'x') + "\n"),
         "line 2: longer than 1024 bytes: '# xxxx"},
        {"unknown action",
         "--seed 1 --frames 2 --script " + scriptFile("bad1", "1 quit\n\n3 jump\n"),
         "line 3: expected down, up, quit or mouse: '3 jump'"},
        {"control bytes are shown escaped",
         "--seed 1 --frames 2 --script " + scriptFile("bad6", "3 jump\x01\tnow\x7f\r\n"),
         "line 1: expected down, up, quit or mouse: '3 jump\\x01\\tnow\\x7f\\r'"},
        {"a long line is shown shortened",
         "--seed 1 --frames 2 --script " + scriptFile("bad7", "3 " + std::string(200, 'y')),
         "line 1: expected down, up, quit or mouse: '3 " + std::string(58, 'y') + "'...\n"},
        {"unknown key", "--seed 1 --frames 2 --script " + scriptFile("bad2", "2 down space\n"),
         "line 1: expected a key"},
        {"frame zero", "--seed 1 --frames 2 --script " + scriptFile("bad3", "0 quit\n"),
         "line 1: the frame must be"},
        {"trailing words", "--seed 1 --frames 2 --script " + scriptFile("bad4", "4 quit now\n"),
         "line 1: nothing may follow"},
        {"too many events", "--seed 1 --frames 9 --script " + scriptFile("bad5", tooMany),
         "line 101: more than 100 events in frame 1"},
        {"a link and a script", "--seed 1 --frames 2 --link " + script + " --script " + script,
         "--link names the script: --script is not given with it"},
        {"a link with no frames", "--seed 1 --link " + script, "--frames is missing"},
        {"a link with no name", "--seed 1 --frames 2 --link ''", "--link needs a file name"},
        {"a link of a missing script", "--seed 1 --frames 2 --link /no/such/script",
         "cannot read the script '/no/such/script'"},
        {"from a link and a seed", "--from-link seed=4 --seed 4", "--from-link takes no other"},
        {"from a link with nothing", "--from-link", "--from-link needs a value"},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "trace-errors";
        Outcome run = runCommand(WITHIN_A_MINUTE + TRACE + " " + c.arguments + " 2>" + errors);
        std::string errorText = fileText(errors);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_NE(errorText.find(c.expectedError), std::string::npos)
            << c.name << ": " << errorText;
    }
    std::remove(fifo.c_str());
}

// A script through --link and back through --from-link is the same script, and a golden
// replay's script made so runs to its own trace.
TEST(TraceTool, LinksComeBackAsTheScriptsTheyWereMadeOf) {
    std::string golden = fileText(GANDREL_SOURCE_DIR "/tests/golden/steering.script");
    std::string options = golden.substr(9, golden.find('\n') - 9); // after "# trace: "
    std::string path = scriptFile("golden", golden);
    Outcome link = runCommand(TRACE + " " + options + " --link " + path + " 2>/dev/null");
    ASSERT_EQ(link.status, 0);
    ASSERT_EQ(lineCount(link.output), 1);
    std::string fragment = link.output.substr(0, link.output.size() - 1);
    // A whole address does as well as its fragment.
    Outcome back =
        runCommand(TRACE + " --from-link 'http://127.0.0.1:8080/#" + fragment + "' 2>/dev/null");
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.output.substr(0, back.output.find('\n')), "# trace: " + options);
    // And so does one percent-encoded on its way, as the page takes it.
    Outcome encoded = runCommand(TRACE + " --from-link 'run%3D" +
                                 fragment.substr(fragment.find('=') + 1) + "' 2>/dev/null");
    EXPECT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.output, back.output);
    Outcome replayed = runCommand(TRACE + " " + options + " --script " +
                                  scriptFile("back", back.output) + " 2>/dev/null");
    EXPECT_EQ(replayed.output, fileText(GANDREL_SOURCE_DIR "/tests/golden/steering.expected"));

    // Scripts as a person and a test write them: any order, comments, every key, repeats.
    const std::string scripts[] = {
        "300 up left\n1 down up\n1 down up # twice\n2 up up\n299 down right\n",
        "",
        "5 down left\n5 down down\n5 down right\n5 down up\n900000 up down\n",
    };
    for (const std::string& text : scripts) {
        Outcome made = runCommand("printf '" + text + "' | " + TRACE +
                                  " --seed -7 --frames 1000000 --link - 2>/dev/null");
        ASSERT_EQ(made.status, 0) << text;
        Outcome read = runCommand(TRACE + " --from-link " + made.output + " 2>/dev/null");
        Script written, readBack;
        std::string error;
        std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        ASSERT_TRUE(readScript(in, written, error));
        std::fclose(in);
        in = fmemopen(const_cast<char*>(read.output.data()), read.output.size(), "r");
        ASSERT_TRUE(readScript(in, readBack, error));
        std::fclose(in);
        EXPECT_EQ(read.output.substr(0, read.output.find('\n')),
                  "# trace: --seed 4294967289 --frames 1000000");
        ASSERT_EQ(readBack.events.size(), written.events.size()) << text;
        for (size_t i = 0; i < written.events.size(); ++i) {
            EXPECT_EQ(readBack.events[i].frame, written.events[i].frame) << text << i;
            EXPECT_EQ(readBack.events[i].event.type, written.events[i].event.type) << text << i;
            EXPECT_EQ(readBack.events[i].event.key.keysym.sym,
                      written.events[i].event.key.keysym.sym)
                << text << i;
        }
    }
}

// A link the tool cannot take is refused in one line, with nothing on standard output.
TEST(TraceTool, RefusesALinkItCannotTakeInOneLine) {
    std::string script = scriptFile("tapped", "200 down up\n230 up up\n");
    Outcome link = runCommand(TRACE + " --seed 5 --frames 300 --link " + script + " 2>/dev/null");
    ASSERT_EQ(link.status, 0);
    std::string good = link.output.substr(0, link.output.size() - 1);
    std::string body = good.substr(0, good.rfind('.'));
    std::string events = body.substr(body.rfind('.') + 1);
    std::string late = "run=1.5.229." + events;
    std::string garbled = good;
    garbled[good.size() - 9] = garbled[good.size() - 9] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"cut", "--from-link " + good.substr(0, good.size() - 3),
         "gandrel-trace: cannot read the link: it is cut short\n"},
        {"garbled", "--from-link '" + garbled + "'",
         "gandrel-trace: cannot read the link: it is garbled\n"},
        {"out of order", "--from-link " + late + "." + linkCheck(late),
         "gandrel-trace: cannot read the link: an event in it comes after the run's last frame\n"},
        {"oversized", "--from-link " + std::string(MAX_LINK_CHARS + 1, 'A'),
         "gandrel-trace: cannot read the link: it is longer than the 16384 characters a link "
         "may have\n"},
        {"only a seed", "--from-link '#seed=12'",
         "gandrel-trace: the link holds no run, only the seed 12\n"},
        {"a quit", "--seed 1 --frames 9 --link " + scriptFile("quit", "3 quit\n"),
         "gandrel-trace: cannot link " + quoteText(privateFolder() + "quit") +
             ": frame 3: a link holds only the arrows' presses and releases, not a quit\n"},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "link-errors";
        Outcome run = runCommand(TRACE + " " + c.arguments + " 2>" + errors);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_EQ(fileText(errors), c.error) << c.name;
    }
}

TEST(TraceTool, PilotRefusesBadArgumentsAlike) {
    struct Case {
        const char* name;
        std::string arguments;
        std::string expectedError;
    };
    // The pilot takes its arguments by position: seed, frames and, if given, the cruise x. So
    // "--seed" itself is read as the seed and refused as no number, and a fourth argument is one
    // too many.
    const Case cases[] = {
        {"nothing", "", "SEED and FRAMES are needed"},
        {"seed after a tab", shellBytes("\\t5") + " 10", "the seed must be a 32-bit whole number"},
        {"frames after a newline", "5 " + shellBytes("\\n10"), "not '\\n10'"},
        {"cruise out of range", "5 10 305", "the cruise x must be"},
        {"too many", "5 10 40 7", "too many arguments, from '7'"},
        {"an option", "--seed 5 10", "the seed must be"},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "pilot-errors";
        Outcome run = runCommand(WITHIN_A_MINUTE + PILOT + " " + c.arguments + " 2>" + errors);
        std::string errorText = fileText(errors);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_NE(errorText.find(c.expectedError), std::string::npos)
            << c.name << ": " << errorText;
    }
}

// The replay tool reads its options and its script as the trace tool does, before it opens
// any window.
TEST(TraceTool, ReplayToolRefusesBadArgumentsAlike) {
    std::string script = scriptFile("replayed", "1 down up\n");
    struct Case {
        const char* name;
        std::string arguments;
        std::string expectedError;
    };
    const Case cases[] = {
        {"no script", "--seed 1 --frames 5", "gandrel-replay: --script is missing"},
        {"no seed", "--script " + script, "gandrel-replay: --seed is missing"},
        {"no frames", "--seed 1 --frames 0 --script " + script, "the frame count must be"},
        {"a link and a seed", "--seed 1 --link run=1.1.5.A.AAAA", "--link takes no other option"},
        {"a garbled link", "--link 'http://127.0.0.1:8080/#run=1.1.5.A.AAAA'",
         "gandrel-replay: cannot read the link: "},
        {"a link to no run", "--link seed=5", "gandrel-replay: the link holds no run to play back"},
        {"a bad script", "--seed 1 --script " + scriptFile("bad", "1 jump\n"),
         "line 1: expected down, up, quit or mouse: '1 jump'"},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "replay-errors";
        Outcome run = runCommand(WITHIN_A_MINUTE + REPLAY + " " + c.arguments + " 2>" + errors);
        std::string errorText = fileText(errors);
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_NE(errorText.find(c.expectedError), std::string::npos)
            << c.name << ": " << errorText;
    }
}

// --day flies the seed of that date's tunnel, and a date that is none is refused in one line.
TEST(TraceTool, ADayFliesItsDatesTunnelAndABadDateIsRefusedInOneLine) {
    Outcome day = runCommand(TRACE + " --day 2027-01-02 --frames 400 2>/dev/null");
    Outcome seed = runCommand(TRACE + " --seed 4234428738 --frames 400 2>/dev/null");
    EXPECT_EQ(day.status, 0);
    EXPECT_EQ(lineCount(day.output), 400);
    EXPECT_EQ(day.output, seed.output);
    std::string script = scriptFile("day", "1 down up\n");
    for (const std::string& tool : {TRACE, REPLAY}) {
        std::string name = tool.substr(tool.rfind('/') + 1);
        for (const char* date : {"2027-02-29", "2027-13-01", "27-1-1", "2027-01-02x"}) {
            std::string errors = privateFolder() + "day-errors";
            Outcome run = runCommand(WITHIN_A_MINUTE + tool + " --day " + date +
                                     " --frames 5 --script " + script + " 2>" + errors);
            EXPECT_EQ(run.status, 2) << name << " " << date;
            EXPECT_EQ(run.output, "") << name << " " << date;
            EXPECT_EQ(fileText(errors), name +
                                            ": the day must be a real date written YYYY-MM-DD, "
                                            "not '" +
                                            date + "'\n");
        }
        Outcome both = runCommand(WITHIN_A_MINUTE + tool + " --seed 3 --day 2027-01-02 --script " +
                                  script + " --frames 5 2>&1");
        EXPECT_EQ(both.status, 2) << name;
        EXPECT_NE(both.output.find("--day names the seed: --seed is not given with it"),
                  std::string::npos)
            << both.output;
    }
}

TEST(TraceTool, HelpGoesToStandardOutputWithStatusZero) {
    for (const std::string& tool : {TRACE, PILOT, REPLAY}) {
        std::string errors = privateFolder() + "help-errors";
        Outcome run = runCommand(tool + " --help 2>" + errors);
        EXPECT_EQ(run.status, 0) << tool;
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(run.output.rfind("usage: gandrel-", 0), 0u) << tool << ": " << run.output;
        EXPECT_NE(run.output.find("--help"), std::string::npos) << tool;
        EXPECT_EQ(fileText(errors), "") << tool;
    }
}

TEST(TraceTool, AcceptsCommentsBlankLinesAndTheLongestLine) {
    std::string text = "# steer a little\n\n"
                       "100 down other\n"
                       "165 down right\n"
                       "170 up right   # released\n";
    text += std::string(MAX_SCRIPT_LINE_BYTES, '#') + "\n"; // the longest line allowed
    text += "180 mouse\n";
    std::string script = scriptFile("good", text);
    Outcome run = runCommand(TRACE + " --seed 3 --frames 175 --script " + script + " 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(lineCount(run.output), 175);
    // Right was held for frames 165 to 169: five moves of 4 pixels.
    EXPECT_EQ(lastLine(run.output).substr(0, 16), "175 0 0 0 15 20 ");
}

// A script is read as its frames are played, an event ahead (the next event's frame tells that
// a frame's events are all there): a line that is wrong further on is met once the frames
// before it are played, and ends the run, cut short, with status 2. So does a frame that goes
// back, as a script played as it is read cannot go back for it. Lines past the event after the
// last frame played are never read.
TEST(TraceTool, ABadLineFurtherOnEndsTheRunWhenItsFrameComes) {
    std::string tooMany;
    for (int i = 0; i < 101; ++i) {
        tooMany += "7 mouse\n";
    }
    struct Case {
        const char* name;
        std::string script;
        int status;
        int lines;
        std::string error;
    };
    const Case cases[] = {
        {"too many events in frame 7", tooMany, 2, 6,
         "line 101: more than 100 events in frame 7: '7 mouse'"},
        {"a frame that goes back", "5 down up\n3 up up\n", 2, 4,
         "line 2: frame 3 comes after frame 5, and a script is played as it is read: its frames "
         "go in order: '3 up up'"},
        {"a bad line after frame 2", "2 down up\n12 jump\n", 2, 1,
         "line 2: expected down, up, quit or mouse: '12 jump'"},
        {"a bad line past the run", "2 down up\n30 down up\n31 jump\n", 0, 20, ""},
    };
    for (const Case& c : cases) {
        std::string errors = privateFolder() + "late-errors";
        Outcome run = runCommand(WITHIN_A_MINUTE + TRACE + " --seed 1 --frames 20 --script " +
                                 scriptFile("late", c.script) + " 2>" + errors);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(lineCount(run.output), c.lines) << c.name;
        // The last line of standard error: the line before it, if any, is the missing sheet's.
        std::string said = fileText(errors);
        std::string told =
            c.error.empty()
                ? ""
                : "gandrel-trace: " + quoteText(privateFolder() + "late") + ": " + c.error + "\n";
        EXPECT_EQ(said.substr(said.size() - std::min(said.size(), told.size())), told) << c.name;
        EXPECT_EQ(said.find("gandrel-trace:") == std::string::npos, c.error.empty()) << c.name;
    }
}

// Runs `command` under sh with its output in `output`, and gives its exit status and the most
// memory it held, in KiB, as /proc tells it every 20 ms.
std::pair<int, long> statusAndPeakKib(const std::string& command, const std::string& output) {
    Outcome run = runCommand(WITHIN_A_MINUTE + "sh -c '" + command + " >" + output +
                             " & p=$!; peak=0; while kill -0 $p 2>/dev/null; do "
                             "r=$(sed -n \"s/^VmRSS:[^0-9]*\\([0-9]*\\).*/\\1/p\" "
                             "/proc/$p/status 2>/dev/null); "
                             "[ \"${r:-0}\" -gt $peak ] && peak=$r; sleep 0.02; done; "
                             "wait $p; echo $? $peak'");
    std::pair<int, long> figures{-1, 0};
    if (std::sscanf(run.output.c_str(), "%d %ld", &figures.first, &figures.second) != 2) {
        ADD_FAILURE() << command << ": " << run.output;
    }
    return figures;
}

// A script on a pipe far longer than the run, ten million events, as endless as the run can
// tell: the frames asked for are played, in the memory a script of one line takes, and the tool
// ends, where reading the script whole took 537 MB before frame 1. (Not truly endless, so that
// a tool that read it whole would fail here, not fill the machine's memory.)
TEST(TraceTool, AnEndlessScriptOnAPipePlaysInConstantMemory) {
    std::string output = privateFolder() + "endless-output";
    const std::string endless =
        "awk \"BEGIN { for (i = 0; i < 10000000; i++) print int(i / 10) + 1, "
        "(i % 2 ? \\\"down\\\" : \\\"up\\\"), \\\"left\\\" }\" | ";
    const std::string oneLine = "echo 1 down left | ";
    // The trace's 200,000 lines go nowhere: only the replay's captions are read.
    const std::pair<std::string, std::string> runs[] = {{TRACE + " --frames 200000", "/dev/null"},
                                                        {REPLAY + " --frames 170", output}};
    for (const auto& [tool, written] : runs) {
        std::string command = tool + " --seed 1 --script - 2>/dev/null";
        std::pair<int, long> small = statusAndPeakKib(oneLine + command, written);
        ASSERT_EQ(small.first, 0) << tool;
        std::pair<int, long> large = statusAndPeakKib(endless + command, written);
        EXPECT_EQ(large.first, 0) << tool;
        // Two million events for the trace, 1,700 for the replay, at the game's pace.
        EXPECT_LT(large.second, small.second + 8 * 1024)
            << tool << ": KiB, against " << small.second << " for one line";
    }
    EXPECT_EQ(lineCount(fileText(output)), 2) << "the replay's captions: start-up, and frame 160";
}

// A script that keeps the tool waiting: after a second, one line on standard error says what
// for, and the run goes on once the script does. A silent script still lets the tool be told
// to stop.
TEST(TraceTool, ASilentScriptIsWaitedForWithOneLineAndAStopIsHeard) {
    std::string errors = privateFolder() + "silent-errors";
    Outcome late = runCommand(WITHIN_A_MINUTE + "sh -c '(sleep 2.5; echo 3 quit) | " + TRACE +
                              " --seed 1 --frames 9 --script - 2>" + errors + "'");
    EXPECT_EQ(late.status, 0);
    EXPECT_EQ(lineCount(late.output), 3);
    std::string said = fileText(errors);
    EXPECT_NE(said.find("gandrel-trace: waiting for the script on standard input (its events from "
                        "frame 1 on)\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(lineCount(said), 2) << "that line once, and the missing sprite sheet's: " << said;

    // The FIFO is held open by the shell, so the tool's script neither comes nor ends: before
    // frame 1, and at frame 5 once its first events have come. What was written before the
    // stop is flushed: the trace's first four frames, the replay's start-up caption.
    std::string fifo = privateFolder() + "silent-fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string tool;
        std::string firstLines;
        int lines;
    };
    const Case cases[] = {
        {TRACE + " --frames 9", "", 0},
        {TRACE + " --frames 9", "1 down up\\n5 up up\\n", 4},
        {"env SDL_VIDEODRIVER=dummy " + REPLAY + " --frames 9", "", 0},
        {"env SDL_VIDEODRIVER=dummy " + REPLAY + " --frames 9", "1 down up\\n5 up up\\n", 1},
    };
    for (const Case& c : cases) {
        std::string output = privateFolder() + "silent-output";
        Outcome stopped =
            runCommand(WITHIN_A_MINUTE + "sh -c 'exec 3<>" + fifo + "; printf \"" + c.firstLines +
                       "\" >&3; " + c.tool + " --seed 1 --script - <" + fifo + " >" + output +
                       " 2>/dev/null & p=$!; sleep 1.5; kill -TERM $p; wait $p; echo $?'");
        EXPECT_EQ(lastLine(stopped.output), std::to_string(128 + SIGTERM)) << c.tool;
        EXPECT_EQ(lineCount(fileText(output)), c.lines) << c.tool << " " << c.firstLines;
    }
    std::remove(fifo.c_str());
}

} // namespace
