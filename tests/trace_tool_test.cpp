// The trace tool's command line and scripts: good runs, and bad input refused with status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "support.h"

namespace {

const std::string TRACE = GANDREL_BUILD_DIR "/gandrel-trace";

std::string scriptFile(const std::string& name, const std::string& text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string lastLine(const std::string& text) {
    size_t end = text.size() - 1;
    size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

TEST(TraceTool, PrintsOneLinePerFrameAndStopsAfterAQuit) {
    Outcome run = runCommand(TRACE + " --seed -5 --frames 3 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(lineCount(run.output), 3);
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
              "1 3 1 0 0 0 0 0 0 0 0 | "
              "80 320 -120 80 336 -120 80 352 -120 80 368 -120 80 384 -120 80 400 -120 "
              "80 416 -120 80 432 -120 80 448 -120 80 464 -120 80 480 -120 80 496 -120 "
              "80 512 -120 80 528 -120 80 544 -120 80 560 -120 80 576 -120 80 592 -120 "
              "80 608 -120 80 624 -120 80 640 -120 | gandrel by mostavin");

    Outcome quit = runCommand("printf '5 quit\\n' | " + TRACE +
                              " --seed 4294967295 --frames 100 --script - 2>/dev/null");
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(lineCount(quit.output), 5);
    EXPECT_EQ(lastLine(quit.output).substr(0, 6), "5 1 5 ") << "the quit frame is printed";
}

TEST(TraceTool, RefusesBadInputWithNothingOnStandardOutput) {
    std::string tooMany;
    for (int i = 0; i < 101; ++i) {
        tooMany += "7 mouse\n";
    }
    struct Case {
        const char* name;
        std::string arguments;
        std::string expectedError;
    };
    const Case cases[] = {
        {"no options", "", "--seed is missing"},
        {"unknown option", "--seed 1 --frames 2 --fast", "unknown option --fast"},
        {"missing seed value", "--frames 2 --seed", "--seed needs a value"},
        {"non-numeric seed", "--seed abc --frames 2", "the seed must be"},
        {"seed out of range", "--seed 4294967296 --frames 2", "the seed must be"},
        {"missing frames", "--seed 1", "--frames is missing"},
        {"non-numeric frames", "--seed 1 --frames 12x", "the frame count must be"},
        {"no frames", "--seed 1 --frames 0", "the frame count must be"},
        {"unreadable script", "--seed 1 --frames 2 --script /no/such/script",
         "cannot read the script /no/such/script"},
        {"unknown action",
         "--seed 1 --frames 2 --script " + scriptFile("bad1", "1 quit\n\n3 jump\n"),
         "line 3: expected down, up, quit or mouse: 3 jump"},
        {"unknown key", "--seed 1 --frames 2 --script " + scriptFile("bad2", "2 down space\n"),
         "line 1: expected a key"},
        {"frame zero", "--seed 1 --frames 2 --script " + scriptFile("bad3", "0 quit\n"),
         "line 1: the frame must be"},
        {"trailing words", "--seed 1 --frames 2 --script " + scriptFile("bad4", "4 quit now\n"),
         "line 1: nothing may follow"},
        {"too many events", "--seed 1 --frames 9 --script " + scriptFile("bad5", tooMany),
         "line 101: more than 100 events in frame 7"},
    };
    for (const Case& c : cases) {
        std::string errors = testing::TempDir() + "trace-errors";
        Outcome run = runCommand(TRACE + " " + c.arguments + " 2>" + errors);
        std::ifstream in(errors);
        std::string errorText((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_NE(errorText.find(c.expectedError), std::string::npos)
            << c.name << ": " << errorText;
    }
}

TEST(TraceTool, AcceptsCommentsBlankLinesAndEventsInAnyOrder) {
    std::string script = scriptFile("good", "# steer a little\n\n"
                                            "170 up right   # released\n"
                                            "165 down right\n"
                                            "180 mouse\n"
                                            "100 down other\n");
    Outcome run = runCommand(TRACE + " --seed 3 --frames 175 --script " + script + " 2>/dev/null");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(lineCount(run.output), 175);
    // Right was held for frames 165 to 169: five moves of 4 pixels.
    EXPECT_EQ(lastLine(run.output).substr(0, 16), "175 0 0 0 15 20 ");
}

} // namespace
