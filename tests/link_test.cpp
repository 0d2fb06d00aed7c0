// Links to runs: scripts written as links and read back, every way a link can be spoilt, the
// recorder's links played back, and how long a person's ten minutes come to.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "link.h"
#include "render/render.h"
#include "support.h"

namespace {

constexpr SDLKey ARROWS[] = {SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT};
// A ten-minute game: 37,500 frames at 62.5 a second.
constexpr int64_t TEN_MINUTES = 37500;

void add(Script& script, int64_t frame, bool down, SDLKey key) {
    script.events.push_back({frame, keyEvent(down ? SDL_KEYDOWN : SDL_KEYUP, key)});
}

// The events as a script's lines, to compare and to show.
std::string lines(const Script& script) {
    std::string text;
    for (const ScriptEvent& scripted : script.events) {
        text += std::to_string(scripted.frame) +
                (scripted.event.type == SDL_KEYDOWN ? " down " : " up ") +
                scriptKeyName(scripted.event.key.keysym.sym) + "\n";
    }
    return text;
}

std::string written(uint32_t seed, int64_t frames, const Script& script) {
    std::string fragment, why;
    EXPECT_TRUE(writeLink(seed, frames, script, fragment, why)) << why;
    return fragment;
}

RunLink read(const std::string& fragment) {
    RunLink link;
    std::string why;
    EXPECT_TRUE(readLink(fragment.data(), fragment.size(), link, why)) << fragment << ": " << why;
    return link;
}

// Why `fragment` is refused, or "" if it is read.
std::string refusal(const std::string& fragment) {
    RunLink link;
    std::string why;
    return readLink(fragment.data(), fragment.size(), link, why) ? "" : why;
}

// A fragment with its check put right after a change, so that only the change is judged.
std::string rechecked(const std::string& withoutCheck) {
    return withoutCheck + "." + linkCheck(withoutCheck);
}

// Bits written out as a link's characters, six to one, the last padded with zeros.
std::string packed(std::string bits) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    while (bits.size() % 6 != 0) {
        bits += '0';
    }
    std::string chars;
    for (size_t i = 0; i < bits.size(); i += 6) {
        chars += alphabet[std::stoi(bits.substr(i, 6), nullptr, 2)];
    }
    return chars;
}

// A person at the keys, as the game's pull asks: taps of up held 3 to 12 frames, 12 to 45 frames
// apart, a press of right or left of 8 to 40 frames every 2 to 6 seconds, and now and then a tap
// of down. Keys come in pairs, as the page's do.
Script personsGame(int64_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    Script script;
    int64_t lateralAt = TITLE_FRAMES + between(120, 370);
    for (int64_t frame = TITLE_FRAMES + between(10, 40); frame + 60 < frames;) {
        SDLKey key = between(1, 20) == 1 ? SDLK_DOWN : SDLK_UP;
        int64_t release = frame + between(3, 12);
        if (lateralAt < release) {
            // A sideways press overlaps the tap, as a second finger's would.
            SDLKey side = between(0, 1) == 0 ? SDLK_RIGHT : SDLK_LEFT;
            add(script, lateralAt, true, side);
            add(script, frame, true, key);
            add(script, release, false, key);
            add(script, release + between(8, 40), false, side);
            lateralAt = release + between(120, 370);
        } else {
            add(script, frame, true, key);
            add(script, release, false, key);
        }
        frame = release + between(12, 45);
        std::stable_sort(
            script.events.begin(), script.events.end(),
            [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    }
    return script;
}

// Scripts of every shape a link must carry: a person's, a machine's taps a frame long, and
// anything at all, repeated presses, releases of keys that are up, a hundred events in a
// frame and gaps of up to a million frames included.
Script anyScript(std::mt19937& random, int64_t& frames) {
    auto between = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    Script script;
    int shape = static_cast<int>(between(0, 2));
    if (shape == 0) {
        frames = between(200, 20000);
        return personsGame(frames, static_cast<uint32_t>(between(0, 1000000)));
    }
    int64_t frame = between(1, 3);
    int64_t count = between(0, 400);
    for (int64_t i = 0; i < count; ++i) {
        if (shape == 1) {
            add(script, frame, true, SDLK_UP);
            add(script, frame + 1, false, SDLK_UP);
            frame += between(2, 20);
            continue;
        }
        add(script, frame, between(0, 1) == 1, ARROWS[between(0, 3)]);
        int64_t kind = between(0, 9);
        frame += kind < 5 ? 0 : kind < 9 ? between(1, 60) : between(1000, 1000000);
    }
    frames = std::max<int64_t>(frame, 1) + between(0, 100);
    return script;
}

TEST(Link, RandomScriptsComeBackAsTheyWentAndTheirLinksAlike) {
    std::mt19937 random(24);
    for (int round = 0; round < 300; ++round) {
        int64_t frames = 0;
        Script script = anyScript(random, frames);
        uint32_t seed = static_cast<uint32_t>(random());
        std::string fragment = written(seed, frames, script);
        RunLink link = read(fragment);
        ASSERT_EQ(link.kind, LINK_RUN);
        EXPECT_EQ(link.seed, seed);
        EXPECT_EQ(link.frames, frames);
        ASSERT_EQ(lines(link.script), lines(script)) << "round " << round << ": " << fragment;
        EXPECT_EQ(written(link.seed, link.frames, link.script), fragment);
    }
}

// The format, bit by bit, so that links already shared never change meaning unnoticed.
TEST(Link, TheFormatIsTheDocumentedOne) {
    Script script;
    add(script, 161, true, SDLK_UP);     // order 0: gap 160; '1' the key before (up), pressed
    add(script, 161, true, SDLK_RIGHT);  // gap 0; '0' '01': right, the second of down, right, left
    add(script, 170, false, SDLK_RIGHT); // gap 9; '1': right again, released
    add(script, 171, false, SDLK_RIGHT); // gap 1; '011' '10': right released again, though up
    add(script, 171, false, SDLK_UP);    // gap 0; '0' '00': up, the first of up, down, left
    std::string bits = "000";            // the gaps' order: 0
    bits += "0000000"
            "10100001"
            "1"; // 160: seven zeros, then 161 in eight bits
    bits += "1"
            "0"
            "01";
    bits += "0001010"
            "1";
    bits += "010"
            "011"
            "10";
    bits += "1"
            "0"
            "00";
    std::string text = "run=1.4294967295.200." + packed(bits);
    EXPECT_EQ(lines(read(rechecked(text)).script), lines(script));
    // The writer takes the order that gives the fewest characters: here order 1, 42 bits.
    std::string order1 = "001";
    order1 += "000000"
              "10100010"
              "1";
    order1 += "10"
              "0"
              "01";
    order1 += "00"
              "1011"
              "1";
    order1 += "11"
              "011"
              "10";
    order1 += "10"
              "0"
              "00";
    EXPECT_EQ(written(UINT32_MAX, 200, script),
              rechecked("run=1.4294967295.200." + packed(order1)));
    EXPECT_EQ(seedLink(UINT32_MAX), "seed=4294967295");
}

TEST(Link, ReadsSeedsAndEmptyFragments) {
    struct Case {
        std::string fragment;
        LinkKind kind;
        uint32_t seed;
    };
    const Case cases[] = {
        {"", LINK_NONE, 0},
        {"seed=0", LINK_SEED, 0},
        {"seed=1700007919", LINK_SEED, 1700007919u},
        {"seed=-1", LINK_SEED, UINT32_MAX},
        {"seed=4294967295", LINK_SEED, UINT32_MAX},
    };
    for (const Case& c : cases) {
        RunLink link = read(c.fragment);
        EXPECT_EQ(link.kind, c.kind) << c.fragment;
        EXPECT_EQ(link.seed, c.seed) << c.fragment;
    }
}

TEST(Link, RefusesEveryCutAndEveryChangedCharacter) {
    Script script = personsGame(3000, 7);
    std::string good = written(123456789u, 3000, script);
    ASSERT_EQ(refusal(good), "");
    for (size_t length = 0; length < good.size(); ++length) {
        std::string cut = good.substr(0, length);
        std::string why = refusal(cut);
        if (length == 0) {
            EXPECT_EQ(why, "") << "an empty fragment is no link at all";
        } else if (length < 4) {
            EXPECT_EQ(why, "it is not a link to a run of gandrel") << cut;
        } else {
            EXPECT_EQ(why, "it is cut short") << cut;
        }
    }
    const std::string others =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.=%+/ ~?#";
    for (size_t at = 4; at < good.size(); ++at) {
        for (char c : others) {
            if (c == good[at]) {
                continue;
            }
            std::string changed = good;
            changed[at] = c;
            ASSERT_NE(refusal(changed), "") << "character " << at << " made '" << c << "'";
        }
    }
}

TEST(Link, RefusesWhatIsOutOfOrderMalformedOrOversized) {
    Script script;
    add(script, 200, true, SDLK_UP);
    add(script, 230, false, SDLK_UP);
    std::string good = written(5, 300, script);
    std::string body = good.substr(0, good.size() - 5);    // without ".CHECK"
    std::string events = body.substr(body.rfind('.') + 1); // the events field
    std::string hundredAndOne = "000";
    for (int i = 0; i < 101; ++i) {
        hundredAndOne += "1"
                         "1"; // gap 0, the same key flipped
    }
    struct Case {
        const char* name;
        std::string fragment;
        std::string why;
    };
    const Case cases[] = {
        {"not the game's", "top", "it is not a link to a run of gandrel"},
        {"a seed that is none", "seed=12x", "its seed is not a 32-bit whole number"},
        {"a seed out of range", "seed=4294967296", "its seed is not a 32-bit whole number"},
        {"a later version", "run=2.5.300." + events + ".AAAA",
         "it is a link of version 2, and this gandrel plays only version 1"},
        {"fields swapped", "run=1.300.5." + events + "." + good.substr(good.size() - 4),
         "it is garbled"},
        {"a field too many", rechecked("run=1.5.300.7." + events), "it is garbled"},
        {"an event after the last frame", rechecked("run=1.5.229." + events),
         "an event in it comes after the run's last frame"},
        {"a negative seed", rechecked("run=1.-5.300." + events), "it is garbled"},
        {"no frames at all", rechecked("run=1.5.0." + events), "it is garbled"},
        {"a character past the padding", rechecked(body + "A"), "it is garbled"},
        {"a gap of more than 32 bits",
         rechecked("run=1.5.300." + packed("000" + std::string(40, '0') + "1")), "it is garbled"},
        {"101 events in a frame", rechecked("run=1.5.300." + packed(hundredAndOne)),
         "it has more than 100 events in one frame"},
        {"a check too long", good + "A", "it is garbled"},
        {"one character too many", "run=1." + std::string(MAX_LINK_CHARS - 5, '1'),
         "it is longer than the 16384 characters a link may have"},
        {"a million characters", std::string(1000000, 'A'),
         "it is longer than the 16384 characters a link may have"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.fragment), c.why) << c.name;
    }
    // Right at the cap a fragment is read, and judged for what it holds.
    EXPECT_EQ(refusal("run=1." + std::string(MAX_LINK_CHARS - 6, '1')), "it is cut short");
}

TEST(Link, WritesOnlyWhatALinkCanHold) {
    Script quit;
    quit.events.push_back({12, SDL_Event{}});
    quit.events.back().event.type = SDL_QUIT;
    Script mouse;
    mouse.events.push_back({3, SDL_Event{}});
    mouse.events.back().event.type = SDL_MOUSEMOTION;
    Script other;
    add(other, 4, true, SDLK_a);
    Script late;
    add(late, 301, true, SDLK_UP);
    Script endless;
    for (int64_t frame = 1; frame <= 100000; ++frame) {
        add(endless, frame, frame % 3 == 0, ARROWS[(frame * 7) % 4]);
    }
    struct Case {
        const char* name;
        Script script;
        std::string why;
    };
    const Case cases[] = {
        {"a quit", quit,
         "frame 12: a link holds only the arrows' presses and releases, not a quit"},
        {"a mouse move", mouse,
         "frame 3: a link holds only the arrows' presses and releases, "
         "not a mouse move"},
        {"another key", other,
         "frame 4: a link holds only the arrows' presses and releases, not "
         "a press of a key other than the arrows"},
        {"after the last frame", late, "frame 301: after the run's last frame, 300"},
    };
    for (const Case& c : cases) {
        std::string fragment, why;
        EXPECT_FALSE(writeLink(1, 300, c.script, fragment, why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    std::string fragment, why;
    EXPECT_FALSE(writeLink(1, 100000, endless, fragment, why));
    EXPECT_NE(why.find("more than the 16384 a link may have"), std::string::npos) << why;
    EXPECT_FALSE(writeLink(1, 0, Script{}, fragment, why));
}

// The bound the page is built to: a person's ten-minute game links in under 4,000 characters.
TEST(Link, APersonsTenMinuteGameTakesUnder4000Characters) {
    size_t shortest = MAX_LINK_CHARS, longest = 0, fewest = MAX_LINK_EVENTS, most = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Script game = personsGame(TEN_MINUTES, seed);
        std::string fragment = written(seed, TEN_MINUTES, game);
        shortest = std::min(shortest, fragment.size());
        longest = std::max(longest, fragment.size());
        fewest = std::min(fewest, game.events.size());
        most = std::max(most, game.events.size());
        EXPECT_LT(fragment.size(), 4000u) << game.events.size() << " events";
    }
    std::fprintf(stderr, "a person's ten-minute game: %zu to %zu events, %zu to %zu characters\n",
                 fewest, most, shortest, longest);
}

// The state a frame leaves, all of it but the frame's number.
std::string frameState(const GameState& state, const Player& player) {
    std::string text = std::to_string(state.phase) + " " + std::to_string(state.phaseTimer) + " " +
                       std::to_string(state.score) + " " + std::to_string(state.scoreTick) + " |";
    for (int32_t field : {player.x, player.y, player.dx, player.dy, player.tick, player.fall}) {
        text += " " + std::to_string(field);
    }
    text += " |";
    for (const Column& column : state.columns) {
        text += " " + std::to_string(column.gap) + " " + std::to_string(column.x) + " " +
                std::to_string(column.y);
    }
    return text + " | " + currentCaption();
}

class LinkReplay : public GameTest {
  protected:
    // Runs `frames` frames of `script` from start-up, keeping each frame's state.
    std::vector<std::string> play(int32_t seed, const Script& script, int64_t frames) {
        if (started) {
            shutDown(state);
        }
        start(true, seed);
        std::vector<std::string> seen;
        size_t next = 0;
        for (int64_t frame = 1; frame <= frames; ++frame) {
            next = pushFrameEvents(script, next, frame);
            runFrame(state, player);
            seen.push_back(frameState(state, player));
        }
        return seen;
    }
};

TEST_F(LinkReplay, ARunLeftAloneStartsItsSecondGameOnFrame641OnEverySeed) {
    for (int32_t seed : {0, 1, -1, INT32_MIN, INT32_MAX, 1700007919}) {
        std::vector<std::string> seen = play(seed, Script{}, SECOND_GAME_START_FRAME);
        int64_t crash = TITLE_FRAMES + UNSTEERED_PLAY_FRAMES;
        EXPECT_EQ(seen[crash - 2].substr(0, 2), "0 ") << seed;
        EXPECT_EQ(seen[crash - 1].substr(0, 2), "2 ") << seed;
        EXPECT_EQ(seen[SECOND_GAME_START_FRAME - 2].substr(0, 2), "2 ") << seed;
        EXPECT_EQ(seen[SECOND_GAME_START_FRAME - 1].substr(0, 2), "0 ") << seed;
    }
}

// A visitor's run of three games, recorded as the page records it: each game's link, played
// from start-up, flies that game frame for frame, a game after a game over as the second game of
// a run left alone until then, keys held into it included.
TEST_F(LinkReplay, EachGamesLinkPlaysThatGameBackFrameForFrame) {
    const int32_t seed = 1700007919;
    Script run;
    // Game 1: up taps from the title on, then a crash into the floor.
    add(run, 150, true, SDLK_UP); // held from the title into play
    add(run, 175, false, SDLK_UP);
    add(run, 190, true, SDLK_RIGHT);
    add(run, 196, false, SDLK_RIGHT);
    for (int64_t frame = 200; frame < 320; frame += 18) {
        add(run, frame, true, SDLK_UP);
        add(run, frame + 3, false, SDLK_UP);
    }
    RunRecorder recorder;
    std::vector<std::string> links;
    std::vector<std::pair<int64_t, int64_t>> games; // first and last frame of each
    // The later games' keys are added once it is known when the game before ended.
    std::vector<std::string> seen;
    start(true, seed);
    size_t next = 0;
    int64_t gameStart = 0;
    for (int64_t frame = 1; frame <= 4000 && games.size() < 3; ++frame) {
        // The events of this frame go to the game, and the recorder notes them as the page does,
        // as they are sent.
        for (size_t i = next; i < run.events.size() && run.events[i].frame == frame; ++i) {
            noteKey(recorder, frame, run.events[i].event.key.keysym.sym,
                    run.events[i].event.type == SDL_KEYDOWN);
        }
        next = pushFrameEvents(run, next, frame);
        Phase before = state.phase;
        runFrame(state, player);
        seen.push_back(frameState(state, player));
        if (before != PHASE_PLAY && state.phase == PHASE_PLAY) {
            noteGameStart(recorder, frame, before == PHASE_GAME_OVER);
            gameStart = frame;
            if (games.size() == 1) {
                // Game 2: right held in from the game over, then let go; a few taps.
                add(run, frame + 20, false, SDLK_RIGHT);
                for (int64_t tap = frame + 30; tap < frame + 200; tap += 16) {
                    add(run, tap, true, SDLK_UP);
                    add(run, tap + 4, false, SDLK_UP);
                }
            }
        }
        if (before == PHASE_PLAY && state.phase == PHASE_GAME_OVER) {
            std::string fragment, why;
            ASSERT_TRUE(gameLink(recorder, static_cast<uint32_t>(seed), frame, fragment, why))
                << why;
            links.push_back(fragment);
            games.push_back({gameStart, frame});
            if (games.size() == 1) {
                // Pressed in the game over and held into game 2.
                add(run, frame + 100, true, SDLK_RIGHT);
                add(run, frame + 150, true, SDLK_DOWN);
                add(run, frame + 160, false, SDLK_DOWN);
            }
        }
    }
    ASSERT_EQ(games.size(), 3u) << "game 3 is left alone";
    for (size_t game = 0; game < games.size(); ++game) {
        RunLink link = read(links[game]);
        ASSERT_EQ(link.kind, LINK_RUN);
        int64_t from = replayStart(link.script);
        EXPECT_EQ(from, game == 0 ? 1 : SECOND_GAME_START_FRAME) << game;
        std::vector<std::string> replayed = play(seed, link.script, link.frames);
        // The replay's game runs from the frame that starts it, as the recorded one did.
        int64_t recordedFrom = game == 0 ? 1 : games[game].first;
        int64_t replayFrom = game == 0 ? 1 : SECOND_GAME_START_FRAME;
        int64_t length = games[game].second - recordedFrom;
        ASSERT_EQ(link.frames, replayFrom + length) << game;
        for (int64_t i = 0; i <= length; ++i) {
            ASSERT_EQ(replayed[replayFrom + i - 1], seen[recordedFrom + i - 1])
                << "game " << game + 1 << ", its frame " << i;
        }
    }
}

} // namespace

// A fragment percent-encoded by whatever passed the link on is read as the page reads it: each
// "%XX" decoded once; one with a '%' that starts no pair of hex digits as it was written.
TEST(Link, PercentEncodedFragmentsAreDecodedAsThePageDecodesThem) {
    const struct {
        const char* given;
        const char* read;
    } cases[] = {
        {"run%3D1.AbC", "run=1.AbC"},
        {"http://127.0.0.1:8080/#seed%3d12", "seed=12"},
        {"%73eed=4", "seed=4"},
        {"run=1.%2523", "run=1.%23"},
        {"seed=12", "seed=12"},
        {"run%3D1.%", "run%3D1.%"},
        {"run%3D1.%4", "run%3D1.%4"},
        {"run%3D1.%G0", "run%3D1.%G0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodedFragment(c.given), c.read) << c.given;
    }
    std::string link = written(4, 300, Script{});
    std::string encoded = "run%3D" + link.substr(std::string("run=").size());
    EXPECT_EQ(lines(read(decodedFragment(encoded.c_str())).script), lines(read(link).script));
    EXPECT_EQ(read(decodedFragment(encoded.c_str())).seed, 4u);
}
