// The two start-up failures, seen from outside: the real game binary, its output and status.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

// The game in the build folder, in the given environment, its standard error dropped.
std::string gameWith(const std::string& environment) {
    // A sanitized game would refuse a preloaded library ahead of its own runtime.
    return "cd \"" GANDREL_BUILD_DIR "\" && exec env " + environment +
           " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=verify_asan_link_order=0 ./gandrel 2>/dev/null";
}

Outcome runGameWith(const std::string& environment) {
    return runCommand(gameWith(environment));
}

// The fixed words are the game's; what follows is SDL's own reason, which each SDL 1.2 library
// words its own way ("No available video device", "no-such-driver not available"). So a
// failure SDL reports is checked by its shape: the words, a reason, one line. The refused
// video mode's reason comes from the test's own stand-in, so that one is known exactly.
TEST(StartupFailure, IsReportedOnStandardOutputWithStatusOne) {
    struct Case {
        const char* environment;
        const char* words;
        const char* reason; // null where SDL words it
    };
    const Case cases[] = {
        {"SDL_VIDEODRIVER=no-such-driver", "Unable to initialize SDL: ", nullptr},
        {"SDL_VIDEODRIVER=dummy LD_PRELOAD=" FAIL_VIDEO_MODE_LIB,
         "Unable to set video mode: ", "no mode for this test"},
    };
    for (const Case& c : cases) {
        Outcome outcome = runGameWith(c.environment);
        EXPECT_EQ(outcome.status, 1) << c.environment;
        const std::string& output = outcome.output;
        std::string words = c.words;
        ASSERT_EQ(output.compare(0, words.size(), words), 0) << output;
        ASSERT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
        std::string reason = output.substr(words.size(), output.size() - words.size() - 1);
        if (c.reason != nullptr) {
            EXPECT_EQ(reason, c.reason);
        } else {
            EXPECT_FALSE(reason.empty()) << "SDL's reason is missing";
        }
    }
}

// Started with its output on a pipe whose reader has gone (`gandrel | true` when true has
// already ended), a failing start-up still ends with its own status, not SIGPIPE's 141.
TEST(StartupFailure, KeepsItsStatusWhenNoOneReadsTheMessage) {
    EXPECT_EQ(statusWithOutputOnAClosedPipe(gameWith("SDL_VIDEODRIVER=no-such-driver")), 1);
}

} // namespace
