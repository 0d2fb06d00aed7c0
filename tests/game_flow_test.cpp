// Game flow: start-up state, the title's length, scoring, restarts, quitting and pacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "input/keys.h"
#include "platform/platform.h"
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

// An arrow key that goes down in the game over from its 32nd frame on (as its drain counts it)
// skips the rest of the closing; one pressed in the crash itself, or held through it, does not.
// The next game starts with it cleared.
TEST_F(GameFlow, AnArrowPressedFromTheGameOversThirtySecondFrameSkipsTheClosing) {
    constexpr uint8_t RIGHT_BIT = 4;
    struct Case {
        const char* name;
        int32_t frame; // of the game over, whose drain takes the events
        uint8_t held;  // the arrows down before it
        std::vector<SDL_Event> events;
        bool tableUp; // SDL's key table holds up down
        bool skipped;
    };
    const SDL_Event rightDown = keyEvent(SDL_KEYDOWN, SDLK_RIGHT);
    const Case cases[] = {
        {"a press on the first frame", 1, 0, {rightDown}, false, false},
        {"a press on the 31st frame", 31, 0, {rightDown}, false, false},
        {"a press on the 32nd frame", 32, 0, {rightDown}, false, true},
        {"a press late in the closing", 300, 0, {keyEvent(SDL_KEYDOWN, SDLK_LEFT)}, false, true},
        {"a press and its release in one frame",
         200,
         0,
         {keyEvent(SDL_KEYDOWN, SDLK_UP), keyEvent(SDL_KEYUP, SDLK_UP)},
         false,
         true},
        {"a key held through the crash", 200, RIGHT_BIT, {}, false, false},
        {"a second press of a key held through the crash",
         200,
         RIGHT_BIT,
         {rightDown},
         false,
         false},
        {"a release", 200, RIGHT_BIT, {keyEvent(SDL_KEYUP, SDLK_RIGHT)}, false, false},
        {"a held key's repeat as the classic library may give it: a release and a press",
         200,
         RIGHT_BIT,
         {keyEvent(SDL_KEYUP, SDLK_RIGHT), rightDown},
         false,
         false},
        {"a repeat of one held key and a press of another",
         200,
         RIGHT_BIT,
         {keyEvent(SDL_KEYUP, SDLK_RIGHT), rightDown, keyEvent(SDL_KEYDOWN, SDLK_UP)},
         false,
         true},
        {"another key", 200, 0, {keyEvent(SDL_KEYDOWN, SDLK_a)}, false, false},
        {"up found down when the focus returns",
         200,
         0,
         {activeEvent(true, SDL_APPINPUTFOCUS)},
         true,
         true},
        {"a press on the restart frame, in the new game",
         GAME_OVER_FRAMES,
         0,
         {rightDown},
         false,
         false},
    };
    start();
    Uint8* table = SDL_GetKeyState(nullptr);
    for (const Case& c : cases) {
        state.phase = PHASE_GAME_OVER;
        state.phaseTimer = c.frame - 1;
        state.keysDown = c.held;
        state.closingSkipped = 0;
        state.arrowsReleased = 0;
        table[SDLK_UP] = c.tableUp ? 1 : 0;
        for (SDL_Event event : c.events) {
            ASSERT_EQ(SDL_PushEvent(&event), 0);
        }
        runFrames(1);
        EXPECT_EQ(state.closingSkipped, c.skipped ? 1 : 0) << c.name;
    }
    table[SDLK_UP] = 0;

    // A held key's repeat whose release and press fall either side of a frame is no press; a
    // press a frame later than its release is one.
    state.phase = PHASE_GAME_OVER;
    state.phaseTimer = 199;
    state.keysDown = RIGHT_BIT;
    state.closingSkipped = 0;
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    runFrames(1);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    runFrames(1);
    EXPECT_EQ(state.closingSkipped, 0) << "a repeat split across two frames";
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    runFrames(2);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    runFrames(1);
    EXPECT_EQ(state.closingSkipped, 1) << "a press a frame after its release";

    state.phase = PHASE_GAME_OVER;
    state.phaseTimer = SKIP_CLOSING_FROM - 1;
    state.keysDown = 0;
    pushKey(SDL_KEYDOWN, SDLK_DOWN);
    runFrames(1);
    ASSERT_EQ(state.closingSkipped, 1);
    runFrames(GAME_OVER_FRAMES - SKIP_CLOSING_FROM - 1);
    EXPECT_EQ(state.phase, PHASE_GAME_OVER) << "the frames run as ever";
    EXPECT_EQ(state.closingSkipped, 1);
    runFrames(1);
    EXPECT_EQ(state.phase, PHASE_PLAY);
    EXPECT_EQ(state.closingSkipped, 0) << "cleared as the next game starts";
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

// While a frame is waited out, SDL's queue is emptied into the buffer, so that a storm
// cannot overflow it; they reach the next frame first, in order, and a close is never lost.
TEST_F(GameFlow, EventsBufferedWhileWaitingReachTheNextFrameAndACloseIsNeverLost) {
    start();
    skipTitle();
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    bufferEvents(state.buffered);
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    EXPECT_EQ(state.buffered.count, 1);
    runFrames(1);
    EXPECT_EQ(player.dx, -4) << "right went down and up, then left went down";

    for (int burst = 0; burst < 7; ++burst) {
        for (int i = 0; i < 100; ++i) {
            pushMouseMotion();
        }
        bufferEvents(state.buffered);
    }
    EXPECT_EQ(state.buffered.count, EVENT_BUFFER_CAPACITY);
    pushQuit();
    bufferEvents(state.buffered);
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

TEST_F(GameFlow, KeysHeldIntoAGameSteerFromItsFirstPlayFrame) {
    start();
    pushKey(SDL_KEYDOWN, SDLK_RIGHT); // held from the title
    pushKey(SDL_KEYDOWN, SDLK_UP);    // pressed and let go during the title
    pushKey(SDL_KEYUP, SDLK_UP);
    skipTitle();
    runFrames(1);
    EXPECT_EQ(player.dx, 4);
    EXPECT_EQ(player.x, 4) << "moved on the first play frame";
    EXPECT_EQ(player.dy, 0);
    pushKey(SDL_KEYUP, SDLK_RIGHT);
    runFrames(1);
    EXPECT_EQ(player.dx, 0) << "its release pairs with the counted press";

    // Down held into the crash and on past the restart; left pressed during the game over;
    // a key pressed in play and let go during the game over is forgotten.
    pushKey(SDL_KEYDOWN, SDLK_DOWN);
    pushKey(SDL_KEYDOWN, SDLK_UP);
    while (state.phase == PHASE_PLAY) {
        runFrames(1);
    }
    pushKey(SDL_KEYUP, SDLK_UP);
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    runFrames(GAME_OVER_FRAMES);
    ASSERT_EQ(state.phase, PHASE_PLAY);
    EXPECT_EQ(player.countedKeys, 0) << "a new game starts with nothing counted";
    runFrames(1);
    EXPECT_EQ(player.dx, -4);
    EXPECT_EQ(player.dy, 4);
    pushKey(SDL_KEYUP, SDLK_DOWN);
    pushKey(SDL_KEYUP, SDLK_LEFT);
    runFrames(1);
    EXPECT_EQ(player.dx, 0);
    EXPECT_EQ(player.dy, 0);
    EXPECT_EQ(state.keysDown, 0);
}

// On the dummy display SDL's key table holds no key down, so a focus regained in play
// releases what was held when the window lost it.
TEST_F(GameFlow, AKeyLetGoWhileTheFocusWasAwayStopsSteering) {
    start();
    skipTitle();
    pushKey(SDL_KEYDOWN, SDLK_UP);
    runFrames(1);
    ASSERT_EQ(player.dy, -4);
    SDL_Event focus{};
    focus.type = SDL_ACTIVEEVENT;
    focus.active.type = SDL_ACTIVEEVENT;
    focus.active.gain = 1;
    focus.active.state = SDL_APPINPUTFOCUS;
    ASSERT_EQ(SDL_PushEvent(&focus), 0);
    runFrames(1);
    EXPECT_EQ(player.dy, 0);
    EXPECT_EQ(state.keysDown, 0);
}

// A key let go while another program held the keyboard: SDL's table loses it with no event.
// The drain that finds the table so changed takes it as it is, in play as in the other phases.
TEST_F(GameFlow, AKeyTheTableLostWithNoEventStopsSteering) {
    start();
    Uint8* table = SDL_GetKeyState(nullptr);
    pushKey(SDL_KEYDOWN, SDLK_UP); // as SDL makes a press: the event and the table together
    table[SDLK_UP] = 1;
    runFrames(1);
    EXPECT_EQ(state.keysDown, 1) << "noted in the title";
    skipTitle();
    runFrames(1);
    ASSERT_EQ(player.dy, -4) << "held into the game";

    table[SDLK_UP] = 0; // the grab is over: SDL read the keyboard anew
    runFrames(1);
    EXPECT_EQ(player.dy, 0);
    EXPECT_EQ(state.keysDown, 0);
    EXPECT_EQ(player.countedKeys, 0);

    // Events pushed with the table left alone, as the tools and tests push them, stay as
    // they are: only a change of the table itself counts.
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    runFrames(2);
    EXPECT_EQ(player.dx, 4);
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

constexpr int64_t MS = 1000000;

TEST(FramePacing, EachFrameIsDueOneFrameAfterTheLastUnlessTheClockJumped) {
    constexpr int64_t DUE = 7200000 * MS; // two hours after boot
    struct Case {
        const char* name;
        int64_t now;
        int64_t next;
    };
    const Case cases[] = {
        {"on time", DUE + MS / 7, DUE + 16 * MS},
        {"the frame took no time", DUE, DUE + 16 * MS},
        {"ended just as the next was due", DUE + 16 * MS, DUE + 16 * MS},
        {"late: the next starts at once and stays on time", DUE + 20 * MS, DUE + 16 * MS},
        {"late by a whole frame", DUE + 32 * MS, DUE + 16 * MS},
        {"very late: starts again from now", DUE + 32 * MS + 1, DUE + 32 * MS + 1},
        {"stopped for ten seconds", DUE + 10000 * MS, DUE + 10000 * MS},
        {"clock back a little: one frame from now", DUE - 1, DUE - 1 + 16 * MS},
        {"clock back an hour: one frame from now", DUE - 3600000 * MS, DUE - 3599984 * MS},
    };
    for (const Case& c : cases) {
        int64_t next = nextFrameDue(DUE, c.now);
        EXPECT_EQ(next, c.next) << c.name;
        EXPECT_LE(next - c.now, FRAME_NS) << c.name << ": never a wait of more than a frame";
    }
}

// Frames of uneven length, one of them late and sleeps that overshoot: frame n is still due
// exactly n frames after the first, with nothing rounded away.
TEST(FramePacing, TheScheduleDoesNotDrift) {
    const int64_t start = 123456789;
    int64_t due = start;
    int64_t now = start;
    for (int64_t frame = 1; frame <= 3750; ++frame) {
        now += frame == 1000 ? 27 * MS : 140000 + frame % 7 * 10000; // the frame's work
        due = nextFrameDue(due, now);
        ASSERT_EQ(due, start + frame * FRAME_NS) << "frame " << frame;
        if (now < due) {
            now = due + 60000; // a wake-up a little after the deadline
        }
    }
}

TEST(FramePacing, AWaitWakesEveryFourMillisecondsToBufferEvents) {
    struct Case {
        int64_t left;
        int64_t wake;
    };
    const Case cases[] = {
        {16 * MS, 4 * MS},
        {4 * MS + 1, 4 * MS},
        {4 * MS, 4 * MS},
        {MS / 2, MS / 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextWake(1000 * MS, 1000 * MS + c.left), 1000 * MS + c.wake)
            << c.left << " ns left";
    }
}

// A stand-in for the platform's clock: a wait takes no time but moves the clock on to its
// deadline, or to the moment input comes (pushing a key, as the window system would), and every
// deadline asked for is kept.
int64_t standInNow = 0;
std::vector<int64_t> standInSleeps;
std::vector<int64_t> standInInput; // when input comes, earliest first

int64_t readStandIn() {
    return standInNow;
}

bool waitOnStandIn(int64_t nanoseconds) {
    int64_t deadline = standInNow + nanoseconds;
    standInSleeps.push_back(deadline);
    if (!standInInput.empty() && standInInput.front() < deadline) {
        standInNow = std::max(standInNow, standInInput.front());
        standInInput.erase(standInInput.begin());
        pushKey(SDL_KEYDOWN, SDLK_b);
        return true;
    }
    standInNow = std::max(standInNow, deadline);
    return false;
}

bool standInCannotTell() {
    return false;
}

bool standInWakesForInput() {
    return true;
}

bool standInEndNoted() {
    return false;
}

constexpr FrameClock STAND_IN_CLOCK = {readStandIn, waitOnStandIn, standInCannotTell,
                                       standInEndNoted};
constexpr FrameClock STAND_IN_INPUT_CLOCK = {readStandIn, waitOnStandIn, standInWakesForInput,
                                             standInEndNoted};

// paceFrame on the stand-in of a platform that cannot wake for input: it wakes exactly at the
// next frame's deadline, never before and never after, on the way every 4 ms to buffer what
// has come in.
TEST_F(GameFlow, PaceFrameWaitsExactlyUntilTheNextFrameIsDue) {
    constexpr int64_t DUE = 7200000 * MS;
    struct Case {
        const char* name;
        int64_t frameEnded; // the clock when the frame's work is done
        std::vector<int64_t> sleeps;
        int64_t due;
    };
    const Case cases[] = {
        {"a frame of 1 ms",
         DUE + MS,
         {DUE + 5 * MS, DUE + 9 * MS, DUE + 13 * MS, DUE + 16 * MS},
         DUE + 16 * MS},
        {"a frame of 14 ms", DUE + 14 * MS, {DUE + 16 * MS}, DUE + 16 * MS},
        {"exactly a frame", DUE + 16 * MS, {}, DUE + 16 * MS},
        {"late by 4 ms: the next at once", DUE + 20 * MS, {}, DUE + 16 * MS},
        {"stalled for ten seconds", DUE + 10000 * MS, {}, DUE + 10000 * MS},
        {"the clock went back an hour",
         DUE - 3600000 * MS,
         {DUE - 3599996 * MS, DUE - 3599992 * MS, DUE - 3599988 * MS, DUE - 3599984 * MS},
         DUE - 3599984 * MS},
    };
    start();
    for (const Case& c : cases) {
        state.frameDue = DUE;
        standInNow = c.frameEnded;
        standInSleeps.clear();
        pushKey(SDL_KEYDOWN, SDLK_a); // something to buffer on the way
        paceFrame(state, STAND_IN_CLOCK);
        EXPECT_EQ(standInSleeps, c.sleeps) << c.name;
        EXPECT_EQ(state.frameDue, c.due) << c.name;
        EXPECT_EQ(standInNow, std::max(c.frameEnded, c.due)) << c.name << ": woke when due";
        EXPECT_EQ(state.buffered.count, c.sleeps.size() > 1 ? 1 : 0) << c.name;
        SDL_Event event;
        while (nextEvent(state.buffered, event)) {
        }
    }
}

// Where the platform wakes for input: one wait to the deadline, cut short each time input
// comes, whose events are buffered at once; with none, a frame is one wait and one wake-up.
TEST_F(GameFlow, PaceFrameWakesForInputAndOtherwiseOnlyWhenTheFrameIsDue) {
    constexpr int64_t DUE = 7200000 * MS;
    struct Case {
        const char* name;
        std::vector<int64_t> input;
        std::vector<int64_t> sleeps;
        int32_t buffered;
    };
    const Case cases[] = {
        {"no input", {}, {DUE + 16 * MS}, 0},
        {"input twice",
         {DUE + 3 * MS, DUE + 7 * MS},
         {DUE + 16 * MS, DUE + 16 * MS, DUE + 16 * MS},
         2},
        {"input as the frame is due", {DUE + 16 * MS}, {DUE + 16 * MS}, 0},
    };
    start();
    for (const Case& c : cases) {
        state.frameDue = DUE;
        standInNow = DUE + MS;
        standInSleeps.clear();
        standInInput = c.input;
        paceFrame(state, STAND_IN_INPUT_CLOCK);
        EXPECT_EQ(standInSleeps, c.sleeps) << c.name;
        EXPECT_EQ(state.frameDue, DUE + 16 * MS) << c.name;
        EXPECT_EQ(standInNow, DUE + 16 * MS) << c.name << ": woke when due";
        EXPECT_EQ(state.buffered.count, c.buffered) << c.name;
        SDL_Event event;
        while (nextEvent(state.buffered, event)) {
        }
        standInInput.clear();
    }
}

// Left alone, every frame of the closing waits for its turn. Skipped, the rest of it waits for
// none, and the next game's frames are due from the moment the closing ended: none made up.
TEST_F(GameFlow, ASkippedClosingRunsUnpacedAndTheNextGameIsPacedFromItsEnd) {
    constexpr int64_t DUE = 7200000 * MS;
    constexpr int64_t FRAME_WORK = MS / 10;
    start();
    state.phase = PHASE_GAME_OVER;
    state.phaseTimer = 100;
    state.frameDue = DUE;
    standInNow = DUE;
    standInSleeps.clear();
    for (int frame = 0; frame < 3; ++frame) {
        runFrames(1);
        standInNow += FRAME_WORK;
        awaitNextFrame(state, STAND_IN_INPUT_CLOCK);
    }
    EXPECT_EQ(standInSleeps, (std::vector<int64_t>{DUE + 16 * MS, DUE + 32 * MS, DUE + 48 * MS}))
        << "untouched, the closing is paced";

    standInSleeps.clear();
    pushKey(SDL_KEYDOWN, SDLK_UP);
    int frames = 0;
    auto frameAndWait = [&]() {
        runFrames(1);
        standInNow += FRAME_WORK;
        awaitNextFrame(state, STAND_IN_INPUT_CLOCK);
        ++frames;
    };
    while (state.phaseTimer < GAME_OVER_FRAMES - 1) {
        frameAndWait();
    }
    EXPECT_EQ(standInSleeps, std::vector<int64_t>{}) << "none of the closing waits";
    int64_t closingEnded = standInNow;
    frameAndWait();
    EXPECT_EQ(state.phase, PHASE_PLAY);
    EXPECT_EQ(frames, GAME_OVER_FRAMES - 103) << "the same frames";
    EXPECT_EQ(standInSleeps, std::vector<int64_t>{closingEnded + 16 * MS})
        << "the restart frame's wait is one frame from the end of the closing";
    frameAndWait();
    EXPECT_EQ(standInSleeps.back(), closingEnded + 32 * MS) << "and the next game stays on it";
}

// A stand-in for the window around a frame's wait and a pause: each wait takes it to the next
// of these steps, with the events the window system would queue meanwhile, and moves the clock
// on to the wait's deadline. A pause that outlasts them is ended by a close.
struct WindowStep {
    Uint8 appState;
    std::vector<SDL_Event> events;
    bool upHeld; // in SDL's key table
};
std::vector<WindowStep> windowSteps;
size_t windowStepsTaken = 0;
Uint8 standInAppState = 0;
std::vector<std::string> captionsWhileWaiting;
bool standInStopAsked = false; // noted during the first step, as a tool's signal would be

Uint8 readStandInAppState() {
    return standInAppState;
}

bool readStandInStop() {
    return standInStopAsked && windowStepsTaken > 0;
}

bool waitThroughWindowSteps(int64_t nanoseconds) {
    int64_t deadline = standInNow + nanoseconds;
    standInSleeps.push_back(deadline);
    captionsWhileWaiting.push_back(currentCaption());
    standInNow = std::max(standInNow, deadline);
    if (windowStepsTaken == windowSteps.size()) {
        ADD_FAILURE() << "still waiting after the last step";
        pushQuit();
        return true;
    }
    const WindowStep& step = windowSteps[windowStepsTaken++];
    standInAppState = step.appState;
    SDL_GetKeyState(nullptr)[SDLK_UP] = step.upHeld ? 1 : 0;
    for (SDL_Event event : step.events) {
        EXPECT_EQ(SDL_PushEvent(&event), 0);
    }
    return !step.events.empty();
}

constexpr FrameClock WINDOW_CLOCK = {readStandIn, waitThroughWindowSteps, standInWakesForInput,
                                     readStandInStop};
constexpr WindowWatch STAND_IN_WINDOW = {readStandInAppState};
constexpr Uint8 FOCUSED = SDL_APPINPUTFOCUS | SDL_APPACTIVE;

// Between two frames the game holds the next one while its window is left, whatever the phase,
// with the caption saying so, and lets it run once the window is back and an arrow goes down:
// the caption it had comes back, the frame that was due runs from then, and every event is
// still there for that frame to take.
TEST_F(GameFlow, TheNextFrameWaitsWhileTheWindowIsLeftUntilItIsBackAndAnArrowGoesDown) {
    const SDL_Event lost = activeEvent(false, SDL_APPINPUTFOCUS);
    const SDL_Event back = activeEvent(true, SDL_APPINPUTFOCUS);
    const SDL_Event right = keyEvent(SDL_KEYDOWN, SDLK_RIGHT);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    struct Case {
        const char* name;
        Phase phase;
        const char* caption;
        bool hadFocus;
        std::vector<WindowStep> steps; // the first during the frame's wait
        bool paused;
        bool stopAsked;
        bool quits;
    };
    const Case cases[] = {
        {"the window stays",
         PHASE_PLAY,
         "score: 4",
         true,
         {{FOCUSED, {}, false}},
         false,
         false,
         false},
        {"focus lost and regained within the frame",
         PHASE_PLAY,
         "score: 4",
         true,
         {{FOCUSED, {lost, back}, false}},
         false,
         false,
         false},
        {"focus lost in play: back, then an arrow",
         PHASE_PLAY,
         "score: 4",
         true,
         {{SDL_APPACTIVE, {lost}, false},
          {SDL_APPACTIVE, {}, false},
          {FOCUSED, {back}, false},
          {FOCUSED, {keyEvent(SDL_KEYDOWN, SDLK_a)}, false},
          {FOCUSED, {right}, false}},
         true,
         false,
         false},
        {"focus lost in the title: a key held as it comes back counts",
         PHASE_TITLE,
         "gandrel by mostavin",
         true,
         {{SDL_APPACTIVE, {lost}, false}, {FOCUSED, {back}, true}},
         true,
         false,
         false},
        {"focus lost in the game over",
         PHASE_GAME_OVER,
         "game over! your score: 3",
         true,
         {{SDL_APPACTIVE, {lost}, false}, {FOCUSED, {back, right}, false}},
         true,
         false,
         false},
        {"iconified",
         PHASE_PLAY,
         "score: 4",
         true,
         {{SDL_APPINPUTFOCUS, {activeEvent(false, SDL_APPACTIVE)}, false},
          {SDL_APPINPUTFOCUS, {right}, false},
          {FOCUSED, {activeEvent(true, SDL_APPACTIVE)}, false},
          {FOCUSED, {keyEvent(SDL_KEYDOWN, SDLK_DOWN)}, false}},
         true,
         false,
         false},
        {"a window that has never had the focus",
         PHASE_PLAY,
         "score: 4",
         false,
         {{SDL_APPACTIVE, {}, false}},
         false,
         false,
         false},
        {"closed while paused",
         PHASE_PLAY,
         "score: 4",
         true,
         {{SDL_APPACTIVE, {lost}, false}, {SDL_APPACTIVE, {quit}, false}},
         true,
         false,
         true},
        {"a tool asked to stop as its window is left",
         PHASE_PLAY,
         "score: 4",
         true,
         {{SDL_APPACTIVE, {lost}, false}},
         true,
         true,
         false},
    };
    constexpr int64_t DUE = 7200000 * MS;
    start();
    for (const Case& c : cases) {
        state.phase = c.phase;
        state.phaseTimer = 50;
        state.hadFocus = c.hadFocus ? 1 : 0;
        state.frameDue = DUE;
        setFixedCaption(c.caption);
        standInNow = DUE + MS;
        standInAppState = FOCUSED;
        standInStopAsked = c.stopAsked;
        standInSleeps.clear();
        captionsWhileWaiting.clear();
        windowSteps = c.steps;
        windowStepsTaken = 0;
        size_t events = 0;
        for (const WindowStep& step : c.steps) {
            events += step.events.size();
        }

        awaitNextFrame(state, WINDOW_CLOCK, STAND_IN_WINDOW);
        EXPECT_EQ(windowStepsTaken, c.steps.size()) << c.name << ": it waited for each step";
        EXPECT_EQ(state.phaseTimer, 50) << c.name << ": no frame ran";
        std::vector<std::string> paused(standInSleeps.size() - 1, CAPTION_PAUSED);
        EXPECT_EQ(
            std::vector<std::string>(captionsWhileWaiting.begin() + 1, captionsWhileWaiting.end()),
            paused)
            << c.name;
        EXPECT_EQ(c.paused, standInSleeps.size() > 1 || c.stopAsked || c.quits) << c.name;
        if (c.quits) {
            EXPECT_EQ(state.phase, PHASE_QUIT) << c.name;
        } else if (!c.stopAsked) {
            EXPECT_EQ(state.phase, c.phase) << c.name;
            EXPECT_STREQ(currentCaption(), c.caption) << c.name;
            EXPECT_EQ(state.frameDue, c.paused ? standInNow : DUE + 16 * MS)
                << c.name << ": due when the pause ended";
        }
        EXPECT_EQ(state.buffered.count - state.buffered.next, static_cast<int32_t>(events))
            << c.name << ": every event left for the next frame";
        SDL_Event event;
        while (nextEvent(state.buffered, event)) {
        }
        SDL_GetKeyState(nullptr)[SDLK_UP] = 0;
    }
}

// A key let go while the game was paused, and the press that ended the pause, reach the next
// play frame as if they had come during a frame's wait.
TEST_F(GameFlow, AKeyLetGoWhilePausedAndThePressThatEndsItReachTheNextFrame) {
    start();
    skipTitle();
    pushKey(SDL_KEYDOWN, SDLK_UP);
    runFrames(1);
    ASSERT_EQ(player.dy, -4);
    state.hadFocus = 1;
    standInNow = state.frameDue;
    standInStopAsked = false;
    windowSteps = {{SDL_APPACTIVE, {activeEvent(false, SDL_APPINPUTFOCUS)}, false},
                   {SDL_APPACTIVE, {keyEvent(SDL_KEYUP, SDLK_UP)}, false},
                   {FOCUSED, {activeEvent(true, SDL_APPINPUTFOCUS)}, false},
                   {FOCUSED, {keyEvent(SDL_KEYDOWN, SDLK_RIGHT)}, false}};
    windowStepsTaken = 0;
    awaitNextFrame(state, WINDOW_CLOCK, STAND_IN_WINDOW);
    ASSERT_EQ(windowStepsTaken, windowSteps.size());
    runFrames(1);
    EXPECT_EQ(player.dy, 0) << "up let go";
    EXPECT_EQ(player.dx, 4) << "right pressed";
}

// A stand-in clock that steps back an hour once a given wait is over, as a monotonic clock made
// to go back would, and notes an end after another, as a window close or a signal would.
int standInWaits = 0;
int standInStepBackAfter = 0; // the wait after which the clock steps back; 0 for never
int standInEndAfter = 0;      // the wait after which an end is noted; 0 for never
constexpr int64_t HOUR = 3600000 * MS;

bool waitThenStepBack(int64_t nanoseconds) {
    bool early = waitOnStandIn(nanoseconds);
    ++standInWaits;
    if (standInWaits == standInStepBackAfter) {
        standInNow -= HOUR;
    }
    return early;
}

bool endNotedAfterItsWait() {
    return standInEndAfter != 0 && standInWaits >= standInEndAfter;
}

// The clock goes back in the middle of a frame's wait, after a wake for input or a wake to
// buffer events: the deadline is held to a frame from the clock as it then reads, so the frame
// comes at most a frame later, never an hour. And a close or a stop noted during a wait, or
// before it, ends it at once.
TEST_F(GameFlow, AWaitLastsAtMostAFrameWhateverTheClockDoesAndEndsWhenAnEndIsNoted) {
    constexpr int64_t DUE = 7200000 * MS;
    struct Case {
        const char* name;
        bool wakesForInput;
        std::vector<int64_t> input;
        int stepBackAfter;
        int endAfter;
        int waits;
        int64_t endsAt; // the stand-in clock when paceFrame returns
    };
    const Case cases[] = {
        {"back after a wake for input", true, {DUE + 3 * MS}, 1, 0, 2, DUE + 19 * MS - HOUR},
        {"back after a wake to buffer", false, {}, 1, 0, 5, DUE + 21 * MS - HOUR},
        {"back after the last wake to buffer", false, {}, 3, 0, 7, DUE + 29 * MS - HOUR},
        {"a close during the wait", true, {DUE + 3 * MS}, 0, 1, 1, DUE + 3 * MS},
        {"a stop during a wait to buffer", false, {}, 0, 2, 2, DUE + 9 * MS},
        {"an end noted before the wait", true, {}, 0, -1, 0, DUE + MS},
    };
    start();
    for (const Case& c : cases) {
        FrameClock clock = {readStandIn, waitThenStepBack,
                            c.wakesForInput ? standInWakesForInput : standInCannotTell,
                            endNotedAfterItsWait};
        state.frameDue = DUE;
        standInNow = DUE + MS;
        standInSleeps.clear();
        standInInput = c.input;
        standInWaits = 0;
        standInStepBackAfter = c.stepBackAfter;
        standInEndAfter = c.endAfter;
        paceFrame(state, clock);
        EXPECT_EQ(standInWaits, c.waits) << c.name;
        EXPECT_EQ(standInNow, c.endsAt) << c.name;
        for (size_t i = 1; i < standInSleeps.size(); ++i) {
            EXPECT_LE(standInSleeps[i] - standInSleeps[i - 1], FRAME_NS) << c.name << " " << i;
        }
        SDL_Event event;
        while (nextEvent(state.buffered, event)) {
        }
        standInInput.clear();
    }
    standInStepBackAfter = 0;
    standInEndAfter = 0;
}

// The real clock: paceFrame sleeps until the frame is due, and whatever the schedule says,
// never for more than a frame. (Only a test delayed for over two frames between its clock
// reading and paceFrame's could see the on-time schedule start again.)
TEST(FramePacing, PaceFrameSleepsUntilTheNextFrameIsDue) {
    GameState state{};
    int64_t before = monotonicNow();
    state.frameDue = before;
    paceFrame(state);
    EXPECT_GE(monotonicNow(), state.frameDue);
    EXPECT_TRUE(state.frameDue == before + FRAME_NS || state.frameDue > before + 2 * FRAME_NS)
        << "on time: due one frame after the last";

    before = monotonicNow();
    state.frameDue = before - 10000 * MS;
    paceFrame(state);
    EXPECT_GE(state.frameDue, before) << "after a stall, the schedule starts again from now";
    EXPECT_GE(monotonicNow(), state.frameDue);

    before = monotonicNow();
    state.frameDue = before + 3600000 * MS;
    paceFrame(state);
    int64_t after = monotonicNow();
    EXPECT_GE(state.frameDue, before + FRAME_NS) << "the clock went back: a frame from now";
    EXPECT_GE(after, state.frameDue) << "and waited out";
}

} // namespace
