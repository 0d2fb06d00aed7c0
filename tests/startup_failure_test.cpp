// The two start-up failures, seen from outside: the real game binary, its output and status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    std::string output;
    int status;
};

Outcome runGameWith(const std::string& environment) {
    std::string command = "cd \"" GANDREL_BUILD_DIR "\" && env " + environment +
                          " SDL_AUDIODRIVER=dummy ./gandrel 2>/dev/null";
    Outcome outcome{"", -1};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        outcome.output += buffer;
    }
    int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

TEST(StartupFailure, IsReportedOnStandardOutputWithStatusOne) {
    struct Case {
        const char* environment;
        const char* output;
    };
    const Case cases[] = {
        {"SDL_VIDEODRIVER=no-such-driver", "Unable to initialize SDL: No available video device\n"},
        {"SDL_VIDEODRIVER=dummy LD_PRELOAD=" FAIL_VIDEO_MODE_LIB,
         "Unable to set video mode: no mode for this test\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = runGameWith(c.environment);
        EXPECT_EQ(outcome.output, c.output) << c.environment;
        EXPECT_EQ(outcome.status, 1) << c.environment;
    }
}

} // namespace
