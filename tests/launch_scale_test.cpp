// The installed command's window scale, on a table of screens, monitors and work areas given as
// the probe would learn them from SDL 2 and the X server.
#include <gtest/gtest.h>

#include <vector>

#include "game/state.h"
#include "launch/scale.h"

namespace {

// A stand-in for what the probe learns: the displays' bounds (usable as SDL 2 says, the whole
// display unless given), the work areas of the desktops, and the desktop in view.
struct Screen {
    const char* name;
    std::vector<Area> displays;
    std::vector<Area> workAreas;
    int64_t currentDesktop;
    int32_t scale;
    std::vector<Area> usable = {};
};

ScreenFacts factsOf(const Screen& screen) {
    ScreenFacts facts{};
    for (size_t i = 0; i < screen.displays.size(); ++i) {
        facts.displays[i] = screen.displays[i];
        facts.usable[i] = i < screen.usable.size() ? screen.usable[i] : screen.displays[i];
    }
    facts.displayCount = static_cast<int32_t>(screen.displays.size());
    for (size_t i = 0; i < screen.workAreas.size(); ++i) {
        facts.workAreas[i] = screen.workAreas[i];
    }
    facts.workAreaCount = static_cast<int32_t>(screen.workAreas.size());
    facts.currentDesktop = screen.currentDesktop;
    facts.depth = 24;
    return facts;
}

constexpr Area FULL_HD = {0, 0, 1920, 1080};

TEST(LaunchScale, TheLargestWholeScaleThatFitsEveryDisplay) {
    const Screen screens[] = {
        {"1920x1080, no window manager", {FULL_HD}, {}, -1, 4},
        {"1366x768", {{0, 0, 1366, 768}}, {}, -1, 2},
        {"3840x2160", {{0, 0, 3840, 2160}}, {}, -1, 8},
        // 5x would be 1600x1200 with its frame: too tall by far, and 4x is 1280x960 + 64.
        {"1280x1024: 4x leaves no room for the title bar", {{0, 0, 1280, 1024}}, {}, -1, 3},
        {"exactly 4x with its frame", {{0, 0, 4 * 320 + 16, 4 * 240 + 64}}, {}, -1, 4},
        {"a pixel short of 4x", {{0, 0, 4 * 320 + 16, 4 * 240 + 63}}, {}, -1, 3},
        // Across is what binds: 1,064 across is 3 windows of 320, where 1,856 down is 7 of 240.
        {"a monitor turned upright", {{0, 0, 1080, 1920}}, {}, -1, 3},
        {"a wide, low screen", {{0, 0, 3840, 1080}}, {}, -1, 4},
        // The smallest monitor decides, wherever the window opens.
        {"1920x1080 beside 1366x768", {FULL_HD, {1920, 0, 1366, 768}}, {}, -1, 2},
        {"1366x768 beside 1920x1080", {{0, 0, 1366, 768}, {1366, 0, 1920, 1080}}, {}, -1, 2},
        {"a screen too small for 1x", {{0, 0, 640, 240}}, {}, -1, 1},
        {"a screen smaller than the game", {{0, 0, 200, 100}}, {}, -1, 1},
        {"no display learned", {}, {}, -1, 1},
        {"a display of no size", {{0, 0, 0, 0}}, {}, -1, 1},
        {"8K is capped at 16384 pixels across", {{0, 0, 30720, 17280}}, {}, -1, 51},
        // Wayland: no work area, only SDL 2's usable bounds.
        {"usable bounds less a panel", {FULL_HD}, {}, -1, 3, {{0, 100, 1920, 980}}},
    };
    for (const Screen& screen : screens) {
        EXPECT_EQ(chooseScale(factsOf(screen)), screen.scale) << screen.name;
    }
}

TEST(LaunchScale, TheWorkAreaOfTheDesktopInViewLeavesRoomForThePanels) {
    const Screen screens[] = {
        // A panel of 100 rows at the top leaves 980: 3x, where the whole screen takes 4x.
        {"a panel at the top", {FULL_HD}, {{0, 100, 1920, 980}}, 0, 3},
        {"a panel at the bottom", {FULL_HD}, {{0, 0, 1920, 980}}, 0, 3},
        {"a panel down the left", {FULL_HD}, {{700, 0, 1220, 1080}}, 0, 3},
        {"the second of two desktops in view", {FULL_HD}, {FULL_HD, {0, 40, 1920, 960}}, 1, 3},
        {"the first of two desktops in view", {FULL_HD}, {FULL_HD, {0, 40, 1920, 960}}, 0, 4},
        // Any client may set these: a desktop index past the list, or below it, is the first's.
        {"a desktop index past the work areas", {FULL_HD}, {FULL_HD, {0, 40, 1920, 960}}, 9, 4},
        {"a desktop index below zero", {{0, 0, 1366, 768}}, {{0, 0, 1366, 768}}, -2, 2},
        {"a desktop index past 32 bits", {FULL_HD}, {FULL_HD}, int64_t{1} << 40, 4},
        // A work area bigger than the screen is held to the screen, whatever its numbers.
        {"a work area of 99999999 a side", {FULL_HD}, {{0, 0, 99999999, 99999999}}, 0, 4},
        {"a work area whose far edge is past 32 bits",
         {FULL_HD},
         {{1000, 0, 2147483647, 2147483647}},
         0,
         2},
        // Spanning two monitors, the work area leaves each its own part.
        {"one work area over two monitors, a panel along the top",
         {FULL_HD, {1920, 0, 1366, 768}},
         {{0, 30, 3286, 1050}},
         0,
         2},
        // A monitor the work area leaves out is not one the window opens on.
        {"a work area on the first monitor only",
         {FULL_HD, {1920, 0, 1366, 768}},
         {{0, 0, 1920, 1080}},
         0,
         4},
        {"a work area on no monitor", {FULL_HD}, {{5000, 5000, 100, 100}}, 0, 1},
    };
    for (const Screen& screen : screens) {
        EXPECT_EQ(chooseScale(factsOf(screen)), screen.scale) << screen.name;
    }
}

TEST(LaunchScale, TheGamesWindowIsTheOneTheLayerScales) {
    EXPECT_EQ(GAME_WINDOW_W, SCREEN_W);
    EXPECT_EQ(GAME_WINDOW_H, SCREEN_H);
    EXPECT_EQ(MAX_SCALE * GAME_WINDOW_W, 16320);
}

} // namespace
