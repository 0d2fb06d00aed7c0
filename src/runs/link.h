// Links to runs: a run's seed, its last frame and its arrow presses and releases, written as
// the fragment of the page's address and read back; the recorder that makes the link of each
// game the page's visitor plays; and where the replay of a link begins. One codec for the page's
// main (platform/web/web_main.cpp) and the tools (gandrel-trace --link and --from-link).
#pragma once

#include <cstdint>
#include <string>

#include "game/state.h"
#include "runs/script.h"

// The longest fragment that is read: a longer one is refused on its length alone, before any of
// it is decoded. A ten-minute game of a person's takes about a fifth of it.
constexpr size_t MAX_LINK_CHARS = 16384;
// Every event takes at least two bits of the fragment's six a character, so no link holds more.
constexpr size_t MAX_LINK_EVENTS = MAX_LINK_CHARS * 3;
// The version of the links written here; a later one may change all that follows it.
constexpr int64_t LINK_VERSION = 1;

// A run left unsteered: the craft falls to the floor and meets the first column on its 161st
// play frame, on every seed (the first columns of the tunnel are the same on every seed), and
// the game-over frame that starts the second game is frame 641. A link to a game that followed
// another is the second game of such a run.
constexpr int64_t UNSTEERED_PLAY_FRAMES = 161;
constexpr int64_t SECOND_GAME_START_FRAME = TITLE_FRAMES + UNSTEERED_PLAY_FRAMES + GAME_OVER_FRAMES;

enum LinkKind : int32_t {
    LINK_NONE = 0, // an empty fragment
    LINK_SEED,     // "seed=S": a live game on that seed's tunnel; "day=YYYY-MM-DD", on that date's
    LINK_RUN,      // a run to play back
};

struct RunLink {
    LinkKind kind = LINK_NONE;
    uint32_t seed = 0;
    std::string day;    // the date of a "day=" link, as it was written
    int64_t frames = 0; // a run's last frame, from 1
    Script script;      // a run's events, arrow presses and releases only
};

// Reads a fragment of `length` characters (what follows the '#' of an address). Returns false,
// with `why` a short clause such as "it is cut short", when it is neither empty, nor a seed,
// nor a date's tunnel, nor a whole link to a run of a version this codec reads.
bool readLink(const char* fragment, size_t length, RunLink& link, std::string& why);
// Writes the link to a run of `frames` frames on `seed` with the script's events. Returns
// false, with why, when a link cannot hold them: events other than the arrows' presses and
// releases, events after the last frame, or more than fit in MAX_LINK_CHARS.
bool writeLink(uint32_t seed, int64_t frames, const Script& script, std::string& fragment,
               std::string& why);
// The fragment of a link given as a page's whole address (what follows its '#'), or the text as
// it is when it is the fragment alone.
const char* linkFragment(const char* address);
// The fragment of a page's address as the page reads it (linkFragment's), with each "%XX" of
// two hex digits decoded to its character, as whatever passed the link on may have encoded it;
// one with a '%' that starts no such pair is taken as it was written, as the page takes it.
std::string decodedFragment(const char* address);
// The link that names only a seed.
std::string seedLink(uint32_t seed);
// The check a link ends with, of the text before it: four characters.
std::string linkCheck(const std::string& text);

// The first frame a replay of `script` shows: 1, or SECOND_GAME_START_FRAME when every event
// comes after the unsteered first game, whose frames a replay runs at once.
int64_t replayStart(const Script& script);

// The page's recorder: every arrow press and release the game takes, and the start of every
// game, give each game's link when it is over.
struct RunRecorder {
    Script game;         // the game now played, at the frames its link gives them
    int64_t shift = 0;   // from a frame of the page's run to the same frame of the link's
    bool second = false; // the game followed a game over, so its link makes it a second game
    uint8_t held = 0;    // the arrows down after the events noted so far, one bit each
    bool full = false;   // the game has more events than a link can hold
};
// Notes an arrow key's press or release, taken by the game in `frame` (other keys are not noted).
void noteKey(RunRecorder& recorder, int64_t frame, SDLKey key, bool down);
// Notes the frame in which a game started: after the title, or after a game over.
void noteGameStart(RunRecorder& recorder, int64_t frame, bool afterGameOver);
// The link to the game that ended in `gameOverFrame`, or false with why there is none.
bool gameLink(const RunRecorder& recorder, uint32_t seed, int64_t gameOverFrame,
              std::string& fragment, std::string& why);
