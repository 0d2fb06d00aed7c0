// Game flow: start-up state, the title's length, scoring, restarts, quitting and pacing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "render/render.h"
#include "support.h"
#include "tunnel/tunnel.h"

namespace {

using GameFlow = GameTest;

TEST_F(GameFlow, StartUpLeavesTheTitleWithStartValues) {
    start(true, 1234);
    EXPECT_EQ(state.phase, PHASE_TITLE);
    EXPECT_EQ(state.phaseTimer, 0);
    EXPECT_EQ(state.score, 0);
    EXPECT_EQ(state.scoreTick, 0);
    EXPECT_EQ(state.savedSeed, 1234);
    EXPECT_STREQ(currentCaption(), "gandrel by mostavin");
    EXPECT_NE(state.playerImage, nullptr);
    EXPECT_NE(state.wallImage, nullptr);
    EXPECT_NE(state.titleImage, nullptr);
    Player cleared{};
    EXPECT_EQ(std::memcmp(&player, &cleared, sizeof player), 0);
    // The columns wait off screen to the right, column 0 first.
    for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
        EXPECT_EQ(state.columns[i].x, 320 + 16 * i);
        EXPECT_EQ(state.columns[i].gap, 80);
        EXPECT_EQ(state.columns[i].y, -120);
    }
}

TEST_F(GameFlow, TitleLastsExactly160FramesThenPlayStarts) {
    start(true, 77);
    nextRandom(state.random); // the title must reseed, whatever was drawn before
    runFrames(TITLE_FRAMES - 1);
    EXPECT_EQ(state.phase, PHASE_TITLE);
    EXPECT_EQ(state.phaseTimer, TITLE_FRAMES - 1);
    EXPECT_STREQ(currentCaption(), "gandrel by mostavin");

    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_PLAY);
    EXPECT_EQ(state.phaseTimer, 0);
    EXPECT_STREQ(currentCaption(), "score: 0");
    TunnelRandom fresh{};
    seedRandom(fresh, 77);
    EXPECT_EQ(state.random.value, fresh.value);
    EXPECT_EQ(state.random.stir, fresh.stir);
}

TEST_F(GameFlow, TitleDropsKeyPresses) {
    start();
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    runFrames(1);
    EXPECT_EQ(player.dx, 0);
}

TEST_F(GameFlow, AScoreEveryHundredPlayFrames) {
    start();
    skipTitle();
    struct Case {
        int frames;
        int32_t score;
        int32_t scoreTick;
        const char* caption;
    };
    const Case cases[] = {
        {1, 0, 1, "score: 0"},
        {99, 0, 99, "score: 0"},
        {100, 1, 0, "score: 1"},
        {150, 1, 50, "score: 1"},
    };
    int run = 0;
    for (const Case& c : cases) {
        runFrames(c.frames - run);
        run = c.frames;
        EXPECT_EQ(state.score, c.score) << "after " << c.frames << " play frames";
        EXPECT_EQ(state.scoreTick, c.scoreTick) << "after " << c.frames << " play frames";
        EXPECT_STREQ(currentCaption(), c.caption) << "after " << c.frames << " play frames";
    }
}

TEST_F(GameFlow, GameOverLasts320FramesThenAFreshGameStarts) {
    start(true, 5);
    skipTitle();
    runFrames(10);
    state.phase = PHASE_GAME_OVER;
    state.score = 3;
    state.scoreTick = 42;

    runFrames(GAME_OVER_FRAMES - 1);
    EXPECT_EQ(state.phase, PHASE_GAME_OVER);
    EXPECT_EQ(state.columns[0].gap, 0) << "the tunnel has closed";

    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_PLAY);
    EXPECT_EQ(state.score, 0);
    EXPECT_EQ(state.scoreTick, 0);
    EXPECT_EQ(state.phaseTimer, 0);
    EXPECT_STREQ(currentCaption(), "score: 0");
    // The restart frame still narrows the fresh tunnel once.
    for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
        EXPECT_EQ(state.columns[i].gap, 79);
        EXPECT_EQ(state.columns[i].x, 320 + 16 * i);
        EXPECT_EQ(state.columns[i].y, -120);
    }
}

// A window close ends the run after the frame that drained it, in every phase, even when
// other events follow it in the same frame.
TEST_F(GameFlow, QuitEndsTheRunInEveryPhase) {
    struct Case {
        const char* name;
        Phase phase;
        int32_t phaseTimer;
        bool eventsAfter;
    };
    const Case cases[] = {
        {"title", PHASE_TITLE, 10, false},
        {"title, last frame", PHASE_TITLE, TITLE_FRAMES - 1, true},
        {"play", PHASE_PLAY, 0, false},
        {"play, keys and mouse after it", PHASE_PLAY, 0, true},
        {"game over", PHASE_GAME_OVER, 5, true},
        {"game over, restart frame", PHASE_GAME_OVER, GAME_OVER_FRAMES - 1, true},
    };
    start();
    for (const Case& c : cases) {
        state.phase = c.phase;
        state.phaseTimer = c.phaseTimer;
        pushQuit();
        if (c.eventsAfter) {
            pushKey(SDL_KEYDOWN, SDLK_DOWN);
            pushKey(SDL_KEYUP, SDLK_DOWN);
            pushMouseMotion();
        }
        runFrames(1);
        EXPECT_EQ(state.phase, PHASE_QUIT) << c.name;
    }
}

// While a frame is waited out, SDL's queue is emptied into the held events, so that a storm
// cannot overflow it; they reach the next frame first, in order, and a close is never lost.
TEST_F(GameFlow, EventsHeldWhileWaitingReachTheNextFrameAndACloseIsNeverLost) {
    start();
    skipTitle();
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    holdEvents(state);
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    EXPECT_EQ(state.heldCount, 1);
    runFrames(1);
    EXPECT_EQ(player.dx, -4) << "right went down and up, then left went down";

    for (int burst = 0; burst < 7; ++burst) {
        for (int i = 0; i < 100; ++i) {
            pushMouseMotion();
        }
        holdEvents(state);
    }
    EXPECT_EQ(state.heldCount, HELD_EVENT_CAPACITY);
    pushQuit();
    holdEvents(state);
    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_QUIT);
}

// SDL reports a close while its own queue is full, as after a burst of input: SDL 1.2 drops
// whatever comes then, but the close is taken as it is reported. SDL turns SIGINT into a close
// through the same path as the window manager's request.
TEST_F(GameFlow, ACloseReportedWhileSdlsQueueIsFullIsNotLost) {
    start();
    skipTitle();
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    while (SDL_PushEvent(&event) == 0) {
    }
    std::raise(SIGINT);
    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_QUIT);
}

TEST_F(GameFlow, OtherEventsDoNotQuit) {
    start();
    skipTitle();
    pushMouseMotion();
    pushKey(SDL_KEYDOWN, SDLK_a);
    runFrames(3);
    EXPECT_EQ(state.phase, PHASE_PLAY);
}

TEST_F(GameFlow, ShutDownFreesTheImagesAndReturnsZero) {
    start();
    EXPECT_EQ(shutDown(state), 0);
    EXPECT_EQ(state.playerImage, nullptr);
    EXPECT_EQ(state.wallImage, nullptr);
    EXPECT_EQ(state.titleImage, nullptr);
    started = false;
}

TEST_F(GameFlow, LeftAloneTheCraftCrashesIntoTheFirstColumn) {
    start();
    skipTitle();
    runFrames(160);
    ASSERT_EQ(state.phase, PHASE_PLAY);
    ASSERT_EQ(state.columns[0].x, 0);
    // A crash on the frame that would score: the game-over caption keeps the score.
    state.scoreTick = FRAMES_PER_POINT - 1;
    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_GAME_OVER);
    EXPECT_EQ(state.score, 1);
    EXPECT_EQ(state.scoreTick, FRAMES_PER_POINT - 1) << "a crash frame scores nothing";
    EXPECT_STREQ(currentCaption(), "game over! your score: 1");
    EXPECT_EQ(player.y, -120 + 40 + 223) << "pushed out of the bottom wall";
    EXPECT_EQ(state.columns[0].x, -2) << "the tunnel still advances on the crash frame";
}

TEST_F(GameFlow, AQuitWinsOverACrashInTheSameFrame) {
    start();
    skipTitle();
    runFrames(160);
    pushQuit();
    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_QUIT);
    EXPECT_STREQ(currentCaption(), "game over! your score: 1");
}

TEST_F(GameFlow, KeysPressedOutsideAGameDoNotDriftTheCraft) {
    start();
    pushKey(SDL_KEYDOWN, SDLK_RIGHT); // dropped by the title
    skipTitle();
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    runFrames(1);
    EXPECT_EQ(player.dx, 0);

    // Held into a crash and released in the next game.
    pushKey(SDL_KEYDOWN, SDLK_DOWN);
    while (state.phase == PHASE_PLAY) {
        runFrames(1);
    }
    runFrames(GAME_OVER_FRAMES);
    ASSERT_EQ(state.phase, PHASE_PLAY);
    pushKey(SDL_KEYUP, SDLK_DOWN);
    runFrames(1);
    EXPECT_EQ(player.dy, 0);
    EXPECT_EQ(player.heldKeys, 0);
}

TEST_F(GameFlow, EveryGameOfARunFliesTheSameTunnel) {
    start(true, -123456);
    skipTitle();
    std::vector<GameState> firstGame;
    for (int frame = 0; frame < 160; ++frame) {
        runFrames(1);
        firstGame.push_back(state);
    }
    while (state.phase == PHASE_PLAY) {
        runFrames(1);
    }
    runFrames(GAME_OVER_FRAMES);
    ASSERT_EQ(state.phase, PHASE_PLAY);
    for (int frame = 0; frame < 160; ++frame) {
        runFrames(1);
        for (int32_t i = 0; i < COLUMN_COUNT; ++i) {
            ASSERT_EQ(state.columns[i].x, firstGame[frame].columns[i].x);
            ASSERT_EQ(state.columns[i].y, firstGame[frame].columns[i].y);
        }
        ASSERT_EQ(state.random.value, firstGame[frame].random.value);
    }
}

TEST(FramePacing, WaitsOutWhatIsLeftOfSixteenMilliseconds) {
    struct Case {
        int32_t firstElapsed;
        int32_t secondElapsed;
        int32_t wait;
    };
    const Case cases[] = {
        {0, 0, 16},   {3, 4, 12},  {15, 15, 1}, {16, 16, 0},
        {20, 20, 0},  {15, 16, 0}, {15, 40, 0}, // the clock passed the end between readings
        {-5, -5, 16},                           // a clock that went back never means a long wait
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameWait(c.firstElapsed, c.secondElapsed), c.wait)
            << c.firstElapsed << " then " << c.secondElapsed << " ms elapsed";
    }
}

} // namespace
