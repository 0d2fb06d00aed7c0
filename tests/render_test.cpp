// Drawing and loading, checked on the pixels of the dummy display surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

#include "render/render.h"
#include "support.h"

namespace {

using Render = GameTest;

// Counts the pixels of one colour in a rectangle of the screen.
int countPixels(SDL_Surface* screen, int x0, int y0, int x1, int y1, Uint32 rgb) {
    int count = 0;
    // Both ranges are half-open, so passing SCREEN_W and SCREEN_H covers the whole screen and a
    // full rectangle counts exactly width times height. Nothing clips the bounds: the rectangle
    // has to lie inside the surface, since pixelAt reads its memory directly.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            count += pixelAt(screen, x, y) == rgb ? 1 : 0;
        }
    }
    return count;
}

// Parks every column at x 400, past the right edge, and only then fills slot 0, so any wall pixel
// a test finds must come from the column it passed in.
void onlyColumn(GameState& state, Column column) {
    for (Column& c : state.columns) {
        c = Column{80, 400, -120}; // out of sight
    }
    state.columns[0] = column;
}

TEST_F(Render, ClearFillsTheScreenWhite) {
    start();
    // Zeroed pixels first: white left over from start() could otherwise satisfy the count without
    // clearScreen doing anything.
    SDL_FillRect(state.screen, nullptr, 0);
    clearScreen(state);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, WHITE_RGB), SCREEN_W * SCREEN_H);
}

// The tools that show no picture turn the frames' drawing off: frames of every phase then leave
// the screen as it was, and turned back on, the next frame draws again.
TEST_F(Render, FramesWithTheirDrawingOffLeaveTheScreenAlone) {
    start();
    constexpr Uint32 MARKER_RGB = 0x123456;
    SDL_FillRect(state.screen, nullptr, SDL_MapRGB(state.screen->format, 0x12, 0x34, 0x56));
    state.drawing = false;
    // The title, a game left alone until it crashes, and the start of its game over.
    runFrames(TITLE_FRAMES + 161 + 10);
    ASSERT_EQ(state.phase, PHASE_GAME_OVER);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, MARKER_RGB), SCREEN_W * SCREEN_H);
    state.drawing = true;
    runFrames(1);
    EXPECT_GT(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, TEST_WALL_RGB), 0);
}

// A ghost's craft is the player's, translucent over the white passage, under the player's own
// where they meet; its crash is a small red cross; with none shown the frame is as ever.
TEST_F(Render, AGhostIsTheCraftTranslucentOrTheMarkOfItsCrash) {
    start();
    clearScreen(state);
    state.ghost = GhostView{1, 0, 100, 100};
    drawGhost(state);
    Uint32 blend = pixelAt(state.screen, 108, 108);
    EXPECT_NE(blend, WHITE_RGB);
    EXPECT_NE(blend, TEST_PLAYER_RGB);
    EXPECT_EQ(countPixels(state.screen, 100, 100, 116, 116, blend), 16 * 16);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, WHITE_RGB),
              SCREEN_W * SCREEN_H - 16 * 16);
    Player over{};
    over.x = 108;
    over.y = 100;
    drawPlayer(state, over);
    EXPECT_EQ(countPixels(state.screen, 108, 100, 124, 116, TEST_PLAYER_RGB), 16 * 16);

    clearScreen(state);
    state.ghost = GhostView{1, 1, 100, 100};
    drawGhost(state);
    Uint32 mark = pixelAt(state.screen, 108, 108);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, mark), 8 * 2 * 2 - 2 * 2);
    EXPECT_EQ(countPixels(state.screen, 104, 107, 112, 109, mark), 16) << "a bar across its centre";

    clearScreen(state);
    state.ghost.shown = 0;
    drawGhost(state);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, WHITE_RGB), SCREEN_W * SCREEN_H);
}

TEST_F(Render, TitleStripIsCentredAndFullHeight) {
    start();
    clearScreen(state);
    drawTitle(state);
    // A 16-pixel strip centred on 320 starts at (320 - 16) / 2 = 152. The first count demands that
    // the strip is filled; the second, equal over the whole screen, that no title pixel lies
    // outside it.
    EXPECT_EQ(countPixels(state.screen, 152, 0, 168, SCREEN_H, TEST_TITLE_RGB), 16 * SCREEN_H);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, TEST_TITLE_RGB), 16 * SCREEN_H);
}

TEST_F(Render, PlayerIsDrawnAtItsPosition) {
    start();
    struct Case {
        int32_t x;
        int32_t y;
        int visible;
    };
    // The sprite is 16x16, 256 pixels. At (304, 224) it just fits a 320x240 screen; at (310, 230)
    // only 10 columns and 10 rows remain, hence 100.
    const Case cases[] = {{0, 0, 256}, {100, 50, 256}, {304, 224, 256}, {310, 230, 100}};
    for (const Case& c : cases) {
        // Without this the player drawn by the previous case would still be on the screen and be
        // counted again.
        clearScreen(state);
        player.x = c.x;
        player.y = c.y;
        drawPlayer(state, player);
        // Reads the pixel at the position itself, which pins x and y to the sprite's top left
        // corner rather than its centre.
        EXPECT_EQ(pixelAt(state.screen, c.x, c.y), TEST_PLAYER_RGB) << c.x << "," << c.y;
        EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, TEST_PLAYER_RGB), c.visible)
            << c.x << "," << c.y;
    }
}

TEST_F(Render, ColumnStripsSurroundThePassage) {
    start();
    struct Case {
        const char* name;
        Column column;
        int x0, x1; // visible columns of pixels
        int topEnd,
            bottomFrom; // the top strip covers rows up to topEnd, the bottom from bottomFrom
    };
    // The expected edges are 120 minus and plus half the first number, halved as integers: 79 / 2
    // is 39, giving 81 and 159, a passage of 78 rows. A strip is 16 wide, so x -14 leaves 2
    // columns of pixels and x 312 leaves 8.
    const Case cases[] = {
        {"start layout", {80, 100, -120}, 100, 116, 80, 160},
        {"odd gap is a row narrower", {79, 100, -120}, 100, 116, 81, 159},
        {"closed", {0, 100, -120}, 100, 116, 120, 120},
        {"leaving on the left", {80, -14, -120}, 0, 2, 80, 160},
        {"at the right edge", {80, 312, -120}, 312, 320, 80, 160},
    };
    for (const Case& c : cases) {
        onlyColumn(state, c.column);
        clearScreen(state);
        drawColumns(state);
        int width = c.x1 - c.x0;
        // The first two counts show each strip filled without holes; the third compares their sum
        // with the whole screen. For the start layout that is 16 * 80 + 16 * (240 - 160) = 2560.
        EXPECT_EQ(countPixels(state.screen, c.x0, 0, c.x1, c.topEnd, TEST_WALL_RGB),
                  width * c.topEnd)
            << c.name;
        EXPECT_EQ(countPixels(state.screen, c.x0, c.bottomFrom, c.x1, SCREEN_H, TEST_WALL_RGB),
                  width * (SCREEN_H - c.bottomFrom))
            << c.name;
        EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, TEST_WALL_RGB),
                  width * (c.topEnd + SCREEN_H - c.bottomFrom))
            << c.name << ": nothing drawn elsewhere";
    }
}

TEST_F(Render, ColumnsOffScreenDrawNothing) {
    start();
    // 320 is the first x wholly past the right edge, one step beyond the cases above that still
    // show something. Counting white rather than wall pixels catches a stray pixel of any colour.
    onlyColumn(state, Column{80, 320, -120});
    clearScreen(state);
    drawColumns(state);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, WHITE_RGB), SCREEN_W * SCREEN_H);
}

TEST_F(Render, WallsCoverThePlayerInAPlayFrame) {
    start();
    skipTitle();
    // Placed after skipTitle, so that nothing the title frames do to the columns or the player can
    // disturb this layout.
    onlyColumn(state, Column{80, 0, -120});
    player.x = 0;
    player.y = 100; // inside the passage, clear of the walls
    runFrame(state, player);
    EXPECT_EQ(pixelAt(state.screen, 0, 100), TEST_PLAYER_RGB);
    // Rows 79 and 80 are the two sides of the passage's upper edge, 120 - 80 / 2.
    EXPECT_EQ(pixelAt(state.screen, 0, 79), TEST_WALL_RGB);
    EXPECT_EQ(pixelAt(state.screen, 0, 80), WHITE_RGB);
}

TEST_F(Render, CaptionsAreFormattedWithTheNumber) {
    start();
    setCaption(CAPTION_SCORE, 12);
    EXPECT_STREQ(currentCaption(), "score: 12");
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant. At 11 characters this is the longest text an int can produce.
    setCaption(CAPTION_GAME_OVER, -2147483647 - 1);
    EXPECT_STREQ(currentCaption(), "game over! your score: -2147483648");
}

TEST_F(Render, MissingSheetIsReportedOnceAndTheGameRunsWithoutPictures) {
    StderrCapture capture = captureStderr();
    // No sheet is written, and the fixture's fresh working directory holds none. start() still
    // asserts that startUp returns 0, so a missing sheet must not count as a failed start.
    start(false);
    std::string errors = capturedStderr(capture);
    EXPECT_EQ(state.playerImage, nullptr);
    EXPECT_EQ(state.wallImage, nullptr);
    EXPECT_EQ(state.titleImage, nullptr);
    // rfind with position 0 can match only at the very beginning, so this is a prefix test; the
    // reason that follows is left open.
    EXPECT_EQ(errors.rfind("gandrel: cannot load sprites.bmp: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;

    // Runs well into play, so the drawing done there also meets the null images; the screen must
    // stay blank.
    runFrames(TITLE_FRAMES + 100);
    EXPECT_EQ(state.phase, PHASE_PLAY);
    EXPECT_EQ(countPixels(state.screen, 0, 0, SCREEN_W, SCREEN_H, WHITE_RGB), SCREEN_W * SCREEN_H);
}

TEST_F(Render, LoadImageConvertsToTheDisplayFormat) {
    start();
    writeTestSheet(directory + "/sheet.bmp");
    SDL_Surface* image = loadImage("sheet.bmp");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format->BitsPerPixel, state.screen->format->BitsPerPixel);
    EXPECT_EQ(image->w, 32);
    EXPECT_EQ(image->h, 256);
    EXPECT_EQ(pixelAt(image, 20, 100), TEST_WALL_RGB);
    // The caller owns the surface loadImage returns.
    SDL_FreeSurface(image);

    EXPECT_EQ(loadImage("no-such-file.bmp"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Couldn't open no-such-file.bmp: No such file or directory");
    std::FILE* junk = std::fopen("junk.bmp", "wb");
    std::fputs("not a bitmap", junk);
    std::fclose(junk);
    EXPECT_EQ(loadImage("junk.bmp"), nullptr);
}

// A header that claims a huge picture is refused before SDL would allocate it, and a
// truncated copy of a real sheet before SDL finds its pixels missing.
TEST_F(Render, LoadImageRefusesSheetsThatClaimMoreThanTheyHold) {
    start();
    writeTestSheet(directory + "/sheet.bmp");
    std::FILE* sheet = std::fopen("sheet.bmp", "rb");
    std::string bytes;
    // c stays an int until EOF is ruled out; as a char, a 0xFF byte could be mistaken for the end.
    for (int c = std::fgetc(sheet); c != EOF; c = std::fgetc(sheet)) {
        bytes.push_back(static_cast<char>(c));
    }
    std::fclose(sheet);

    auto write = [](const char* name, const std::string& content) {
        std::FILE* file = std::fopen(name, "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    };
    // 54 bytes are the 14-byte file header and the 40-byte info header, without any pixels.
    std::string huge = bytes.substr(0, 54);
    const char dimensions[8] = {0x30, 0x75, 0, 0, 0x30, 0x75, 0, 0}; // 30000 by 30000
    // Width sits at offset 18 and height at 22, each four bytes, low byte first: 0x7530 is 30000.
    // Replacing eight bytes by eight leaves the later fields where they were.
    huge.replace(18, 8, dimensions, 8);
    write("huge.bmp", huge + std::string(100, '\0'));
    write("truncated.bmp", bytes.substr(0, bytes.size() / 2));

    EXPECT_EQ(loadImage("huge.bmp"), nullptr);
    // The file is also far too short for its claim, so this wording shows that the limit on
    // dimensions is tested before the file's length.
    EXPECT_EQ(
        std::string(SDL_GetError()).rfind("the BMP header claims 30000x30000 pixels, beyond", 0),
        0u)
        << SDL_GetError();
    EXPECT_EQ(loadImage("truncated.bmp"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "the BMP header claims 32x256 pixels, more than the file holds");
}

// The sheet is opened once, for the guard and SDL's loader alike, so that no file swapped in
// between is decoded unjudged; the three images are copies of that one picture, not three
// decodings of the file.
TEST_F(Render, TheSheetIsOpenedOnceAndDecodedOnce) {
    writeTestSheet(directory + "/sprites.bmp");
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: the kernel merges repeated events that have not yet been read.
    ASSERT_GE(inotify_add_watch(watch, "sprites.bmp", IN_OPEN | IN_CLOSE), 0);
    start(false);
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(opens, 1);
    ASSERT_NE(state.playerImage, nullptr);
    EXPECT_NE(state.playerImage, state.wallImage);
    EXPECT_NE(state.wallImage, state.titleImage);
    EXPECT_EQ(pixelAt(state.wallImage, 20, 100), TEST_WALL_RGB);
}

} // namespace
