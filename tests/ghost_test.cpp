// The ghost to race: the best game flown beside the player's by the game's own frames, at the
// height the trace tool gives its script on every frame, drawn translucent or as the mark of
// its crash, and changing nothing in the player's game.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "render/render.h"
#include "runs/ghost.h"
#include "runs/link.h"
#include "runs/script.h"
#include "support.h"
#include "tunnel/tunnel.h"

namespace {

const std::string TRACE = GANDREL_BUILD_DIR "/gandrel-trace";
constexpr int32_t SEED = 1;
// The solver's golden game on seed 1 flies these frames and is still in the air; left alone
// after them, the craft falls into a wall well before the last.
constexpr int64_t SOLVED_FRAMES = 1160;
constexpr int64_t WINDOW_FRAMES = 1500;

Script golden(const char* name) {
    Script script;
    std::string error;
    std::FILE* file =
        std::fopen((GANDREL_SOURCE_DIR "/tests/golden/" + std::string(name)).c_str(), "r");
    EXPECT_NE(file, nullptr) << name;
    if (file != nullptr) {
        EXPECT_TRUE(readScript(file, script, error)) << error;
        std::fclose(file);
    }
    return script;
}

// A script's text as the trace tool reads it, its events from `from` to `until`, `shift` frames
// later.
std::string scriptText(const Script& script, int64_t until, int64_t shift) {
    std::string text;
    for (const ScriptEvent& scripted : script.events) {
        if (scripted.frame > until) {
            break;
        }
        bool down = scripted.event.type == SDL_KEYDOWN;
        const char* key = "other";
        for (const Arrow& arrow : ARROWS) {
            if (arrow.key == scripted.event.key.keysym.sym) {
                key = arrow.name;
            }
        }
        text += std::to_string(scripted.frame + shift) + (down ? " down " : " up ") + key + "\n";
    }
    return text;
}

// The player's height on each frame of the trace tool's run of `scriptPath`, from frame 1.
std::vector<int32_t> tracedHeights(const std::string& scriptPath, int64_t frames) {
    Outcome run = runCommand(TRACE + " --seed " + std::to_string(SEED) + " --frames " +
                             std::to_string(frames) + " --script " + scriptPath);
    EXPECT_EQ(run.status, 0);
    std::vector<int32_t> heights;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int64_t field[7] = {};
        for (int64_t& value : field) {
            fields >> value;
        }
        heights.push_back(static_cast<int32_t>(field[6]));
    }
    return heights;
}

// Everything a frame leaves in the records the game's rules keep, and the caption.
std::string rules(const GameState& state, const Player& player) {
    std::string text = std::to_string(state.phase) + " " + std::to_string(state.phaseTimer) + " " +
                       std::to_string(state.score) + " " + std::to_string(state.scoreTick) + " " +
                       std::to_string(state.keysDown) + " |";
    for (int32_t field : {player.x, player.y, player.dx, player.dy, player.tick, player.fall,
                          static_cast<int32_t>(player.countedKeys)}) {
        text += " " + std::to_string(field);
    }
    text += " |";
    for (const Column& column : state.columns) {
        text += " " + std::to_string(column.gap) + " " + std::to_string(column.x) + " " +
                std::to_string(column.y);
    }
    return text + " | " + currentCaption();
}

class GhostRace : public GameTest {
  protected:
    struct Flown {
        std::vector<std::string> frames; // the window's game, frame by frame
        std::vector<std::string> links;  // the link of each of its games
    };

    // The window's game on seed 1 flying the solver's golden game as the page flies a live
    // run: its events through SDL's queue, noted by the recorder, with `ghost` beside it.
    Flown fly(Ghost* ghost, const std::vector<int32_t>& heights, int64_t ghostShift) {
        Script steering = golden("solved.script");
        start(true, SEED);
        Flown flown;
        RunRecorder recorder;
        int64_t ghostBase = 0;
        int32_t markX = 0;
        size_t next = 0;
        for (int64_t frame = 1; frame <= WINDOW_FRAMES; ++frame) {
            while (next < steering.events.size() && steering.events[next].frame == frame) {
                const ScriptEvent& scripted = steering.events[next++];
                noteKey(recorder, frame, scripted.event.key.keysym.sym,
                        scripted.event.type == SDL_KEYDOWN);
                SDL_Event event = scripted.event;
                SDL_PushEvent(&event);
            }
            if (ghost != nullptr && state.phase == PHASE_PLAY) {
                bool wasFlying = ghost->flying;
                stepGhost(*ghost, state, true);
                if (wasFlying) {
                    // Its height is the trace's on the frame of its own run it has reached.
                    EXPECT_EQ(ghost->frame, frame + ghostBase);
                    EXPECT_EQ(state.ghost.y, heights.at(ghost->frame - 1)) << "frame " << frame;
                    ghostFrames += 1;
                }
                // Its crash's mark scrolls with the tunnel, on the spot where it crashed, until
                // it has left the screen.
                if (!wasFlying && state.ghost.crashed != 0) {
                    EXPECT_EQ(state.ghost.x, markX > -SPRITE_SIZE ? markX - SCROLL_STEP : markX);
                }
                markX = state.ghost.x;
                ghostCrashed = ghostCrashed || state.ghost.crashed != 0;
                // The mark stays where it crashed, and the ghost is shown all the while.
                EXPECT_EQ(state.ghost.shown, 1);
            }
            Phase before = state.phase;
            runFrame(state, player);
            flown.frames.push_back(rules(state, player));
            if (before != PHASE_PLAY && state.phase == PHASE_PLAY) {
                noteGameStart(recorder, frame, before == PHASE_GAME_OVER);
                if (ghost != nullptr) {
                    startGhostGame(*ghost, state);
                    // Its game starts with the window's: in the window's first game, at the
                    // same frame but for the frames its own run left alone before it.
                    ghostBase = ghost->frame - frame;
                    if (flown.links.empty()) {
                        EXPECT_EQ(ghostBase, ghostShift);
                    }
                }
            }
            if (before == PHASE_PLAY && state.phase == PHASE_GAME_OVER) {
                std::string link, why;
                EXPECT_TRUE(gameLink(recorder, static_cast<uint32_t>(SEED), frame, link, why));
                flown.links.push_back(link);
            }
        }
        shutDown(state);
        started = false;
        return flown;
    }

    int64_t ghostFrames = 0;
    bool ghostCrashed = false;
};

// Two best games: a first game (the steering golden's, left alone from frame 900 on, so that
// it crashes), and one that followed a game over (its events 481 frames later, after the run's
// unsteered first game), which starts with gaps of 79 and shows from frame 641.
TEST_F(GhostRace, FliesAtTheTracesHeightOnEveryFrameAndChangesNothingInThePlayersGame) {
    struct Case {
        const char* name;
        int64_t until;
        int64_t shift;
        int64_t shown;
    };
    const Case cases[] = {
        {"a first game", 900, 0, 1},
        {"a game after a game over", 900, SECOND_GAME_START_FRAME - TITLE_FRAMES,
         SECOND_GAME_START_FRAME},
    };
    const Flown alone = fly(nullptr, {}, 0);
    ASSERT_EQ(alone.links.size(), 1u) << "the window's game crashes once";
    for (const Case& c : cases) {
        std::string path = privateFolder() + "ghost.script";
        std::ofstream(path) << scriptText(golden("steering.script"), c.until, c.shift);
        int64_t frames = WINDOW_FRAMES + c.shift;
        std::vector<int32_t> heights = tracedHeights(path, frames);
        ASSERT_EQ(static_cast<int64_t>(heights.size()), frames) << c.name;
        Outcome made = runCommand(TRACE + " --seed " + std::to_string(SEED) + " --frames " +
                                  std::to_string(frames) + " --link " + path);
        std::string link = made.output.substr(0, made.output.find('\n'));
        Ghost ghost;
        ASSERT_TRUE(loadGhost(ghost, link.data(), link.size(), SEED)) << c.name << ": " << link;
        EXPECT_EQ(ghost.start, c.shown) << c.name;
        EXPECT_FALSE(loadGhost(ghost, link.data(), link.size(), SEED + 1)) << "another tunnel's";
        ASSERT_TRUE(loadGhost(ghost, link.data(), link.size(), SEED));

        ghostFrames = 0;
        ghostCrashed = false;
        Flown raced = fly(&ghost, heights, c.shift);
        EXPECT_GT(ghostFrames, 700) << c.name;
        EXPECT_TRUE(ghostCrashed) << c.name << ": its crash came in the window's game";
        EXPECT_EQ(raced.links, alone.links) << c.name;
        ASSERT_EQ(raced.frames.size(), alone.frames.size());
        for (size_t i = 0; i < alone.frames.size(); ++i) {
            ASSERT_EQ(raced.frames[i], alone.frames[i]) << c.name << ", frame " << i + 1;
        }
    }
}

} // namespace
