// The two start-up failures, seen from outside: the real game binary, its output and status.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

Outcome runGameWith(const std::string& environment) {
    // A sanitized game would refuse a preloaded library ahead of its own runtime.
    return runCommand("cd \"" GANDREL_BUILD_DIR "\" && env " + environment +
                      " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=verify_asan_link_order=0"
                      " ./gandrel 2>/dev/null");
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
