// gandrel-solve: searches the up and down keys for a script that survives a run's first game for
// a number of play frames, running the game's own code for every step, or shows where none can.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/game.h"
#include "headless.h"
#include "measure.h"
#include "options.h"
#include "output.h"
#include "platform/platform.h"
#include "player/player.h"
#include "runs/script.h"
#include "signals.h"
#include "tunnel/tunnel.h"

namespace {

constexpr const char* TOOL = "gandrel-solve";
constexpr const char* USAGE = "usage: gandrel-solve --seed S --frames N [--stats]\n";
constexpr const char* HELP =
    "Searches the up and down keys, with the craft at x 0, for input that survives N play\n"
    "frames of the run's first game, running the game's own start-up, title and per-frame code\n"
    "on SDL's dummy display. Prints the input as a script for gandrel-trace (frames counted\n"
    "from the run's first, the title's included), or, when no input survives, the first play\n"
    "frame at which every state the search held crashes and whether that proves that none can.\n"
    "  --seed S    the saved seed: any 32-bit whole number, signed or unsigned\n"
    "  --frames N  how many play frames to survive, from 1\n"
    "  --stats     the search's figures on standard error: time, speed, states, memory\n"
    "  --help      this text\n"
    "Cost: about 50 microseconds of one core a play frame (some 20,000 a second: a million in\n"
    "under a minute, a thousand million in about 13 hours), in some 10 MiB of memory whatever\n"
    "N; a tunnel that needs a larger search takes up to 340 times as long a frame, in some\n"
    "25 MiB. The input that every state held shares is kept in an unnamed temporary file (in\n"
    "TMPDIR, or /tmp), about 3 bytes a play frame; the script printed takes about 17.\n"
    "On a terminal, standard error shows the progress of a run that takes more than a few\n"
    "seconds: play frames done, frames a second and the time left.\n"
    "Exit status: 0 a script was printed, 3 no input was found (the line says whether none\n"
    "exists), 2 bad options, 1 the game could not start or a file could not be written.\n";

constexpr int STATUS_NO_INPUT = 3;

// The bounded search starts with this many states a frame and, where it dies but the exact
// search shows that some input lives on, tries again with four times as many, up to the last.
constexpr size_t FIRST_BOUND = 96;
constexpr size_t BOUND_GROWTH = 4;
constexpr size_t LAST_BOUND = FIRST_BOUND << 8; // 24,576: four growths
// The spread is chosen by a counting sort over the rows that crafts take, which on a 240-row
// screen are a few hundred; a wider spread of rows is sorted as a whole.
constexpr int64_t MAX_SORTED_ROWS = 4096;

constexpr uint32_t ACCEPTED = OPTION_SEED | OPTION_PLAY_FRAMES | OPTION_STATS;

// What can be done with the vertical keys in one frame. Whatever order the events of a frame
// come in, all that matters to the game is which keys are held at its end and whether up was
// pressed during it (a press arms the fall step at once). Up has four such ways from held and
// three from let go, down two each way (a tap of down changes nothing); left and right are
// never touched, so the craft stays at x 0.
enum UpEvents : uint8_t { UP_NONE, UP_PRESS, UP_RELEASE, UP_TAP, UP_RELEASE_PRESS, UP_REPRESS };
enum DownEvents : uint8_t { DOWN_NONE, DOWN_PRESS, DOWN_RELEASE };
constexpr int MAX_CHOICE_EVENTS = 4;
constexpr int MAX_CHOICES_OPEN = 8;
// The bits of Player.countedKeys that the game sets for a counted press of up and of down.
uint8_t upBit = 0;
uint8_t downBit = 0;

struct Choice {
    int count;
    SDL_Event events[MAX_CHOICE_EVENTS];
};

// The events of each way of playing a frame, indexed by up * 3 + down.
constexpr int CHOICE_COUNT = 18;
Choice choices[CHOICE_COUNT];

uint8_t choiceCode(UpEvents up, DownEvents down) {
    return static_cast<uint8_t>(up * 3 + down);
}

// The bit the game keeps for a counted press of `key`, asked of handleKey itself.
uint8_t heldBit(SDLKey key) {
    Player probe{};
    handleKey(probe, keyEvent(SDL_KEYDOWN, key));
    return probe.countedKeys;
}

void makeChoices() {
    upBit = heldBit(SDLK_UP);
    downBit = heldBit(SDLK_DOWN);
    const SDL_Event upDown = keyEvent(SDL_KEYDOWN, SDLK_UP);
    const SDL_Event upUp = keyEvent(SDL_KEYUP, SDLK_UP);
    const std::vector<SDL_Event> upEvents[] = {
        {}, {upDown}, {upUp}, {upDown, upUp}, {upUp, upDown}, {upUp, upDown, upUp},
    };
    const std::vector<SDL_Event> downEvents[] = {
        {}, {keyEvent(SDL_KEYDOWN, SDLK_DOWN)}, {keyEvent(SDL_KEYUP, SDLK_DOWN)}};
    for (int up = 0; up < 6; ++up) {
        for (int down = 0; down < 3; ++down) {
            Choice& choice = choices[up * 3 + down];
            choice.count = 0;
            for (const SDL_Event& event : upEvents[up]) {
                choice.events[choice.count++] = event;
            }
            for (const SDL_Event& event : downEvents[down]) {
                choice.events[choice.count++] = event;
            }
        }
    }
}

// The ways open to a craft holding `held`, doing nothing first.
int choicesFor(uint8_t held, uint8_t codes[MAX_CHOICES_OPEN]) {
    static const UpEvents fromHeld[] = {UP_NONE, UP_RELEASE, UP_RELEASE_PRESS, UP_REPRESS};
    static const UpEvents fromFree[] = {UP_NONE, UP_PRESS, UP_TAP};
    const UpEvents* ups = (held & upBit) != 0 ? fromHeld : fromFree;
    int upCount = (held & upBit) != 0 ? 4 : 3;
    DownEvents downs[] = {DOWN_NONE, (held & downBit) != 0 ? DOWN_RELEASE : DOWN_PRESS};
    int count = 0;
    for (int u = 0; u < upCount; ++u) {
        for (DownEvents down : downs) {
            codes[count++] = choiceCode(ups[u], down);
        }
    }
    return count;
}

// One play frame of one craft, as the game's play frame runs it: the frame's key events through
// handleKey, then updatePlayer against the tunnel as it stands this frame. (The game's frame
// also counts keys held into the game; a script that presses and releases only in play has
// none.) Returns whether the craft is still flying.
bool playFrame(Player& player, GameState& state, const Choice& choice) {
    for (int i = 0; i < choice.count; ++i) {
        handleKey(player, choice.events[i]);
    }
    updatePlayer(player, state);
    if (state.phase != PHASE_PLAY) {
        state.phase = PHASE_PLAY; // the crash is this craft's alone
        return false;
    }
    return true;
}

// ---- Progress and stops ------------------------------------------------------------------

// Runs longer than this show their progress on a terminal, refreshed once a second.
constexpr int64_t PROGRESS_AFTER_NS = 3000000000;
constexpr int64_t PROGRESS_EVERY_NS = 1000000000;

struct Progress {
    bool terminal = false; // standard error is one
    int64_t nextNs = 0;    // when the line is next refreshed
    bool showing = false;  // a line is on the terminal, not ended
    size_t width = 0;      // the length of that line
    std::string what;      // the search running
    int64_t startNs = 0;   // when it started, and on which frame
    int32_t startFrame = 0;
};

Progress progress;

std::string withCommas(int64_t number) {
    std::string digits = std::to_string(number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return digits;
}

std::string duration(double seconds) {
    auto whole = static_cast<int64_t>(seconds + 0.5);
    if (whole < 60) {
        return std::to_string(whole) + " s";
    }
    if (whole < 3600) {
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    }
    return withCommas(whole / 3600) + " h " + std::to_string(whole / 60 % 60) + " min";
}

void beginProgress(const std::string& what, int32_t frame) {
    progress.what = what;
    progress.startNs = monotonicNow();
    progress.startFrame = frame;
}

// Overwrites the progress line with `text`, or rubs it out with an empty one.
void showProgress(const std::string& text) {
    std::string line = "\r" + text;
    if (text.size() < progress.width) {
        line += std::string(progress.width - text.size(), ' ') + "\r" + text;
    }
    std::fputs(line.c_str(), stderr);
    progress.width = text.size();
    progress.showing = !text.empty();
}

// Called once a play frame by each search: a stop asked for ends the tool here, and on a
// terminal the progress line is refreshed once a second.
void noteFrame(int32_t frame, int32_t frames) {
    if (stopAsked()) {
        if (progress.showing) {
            std::fputs("\n", stderr); // the last figures stay above the shell's prompt
        }
        stopIfAsked();
    }
    if (!progress.terminal || (frame & 63) != 0) {
        return;
    }
    int64_t now = monotonicNow();
    if (now < progress.nextNs) {
        return;
    }
    progress.nextNs = now + PROGRESS_EVERY_NS;
    double seconds = static_cast<double>(now - progress.startNs) / 1e9;
    double rate = seconds > 0 ? (frame - progress.startFrame) / seconds : 0;
    std::string text = std::string(TOOL) + ": " + progress.what + ": play frame " +
                       withCommas(frame) + " of " + withCommas(frames) + ", " +
                       withCommas(static_cast<int64_t>(rate)) + " a second";
    if (rate > 0) {
        text += ", " + duration((frames - frame) / rate) + " left";
    }
    showProgress(text);
}

void endProgress() {
    if (progress.showing) {
        showProgress("");
    }
}

// ---- The input the bounded search's crafts share, out of memory -------------------------

// One frame with events in a craft's input, linked back to the one before it.
struct HistoryNode {
    int32_t parent;
    int32_t frame; // the play frame, from 1
    uint8_t code;  // the choice's index
};

// The input every craft held has in common, oldest first: written out of memory as the search
// goes, so that a long search holds only the input in which its crafts differ. An unnamed
// temporary file, opened when first needed; each frame with events takes 5 bytes.
struct SharedInput {
    std::FILE* file = nullptr;
    int64_t nodes = 0;
    std::string folder;
};
constexpr size_t SHARED_NODE_BYTES = 5;

[[noreturn]] void stopOnTemporaryFile(const SharedInput& shared, int error) {
    endProgress();
    std::fprintf(stderr, "%s: cannot keep the search's input in a temporary file in %s: %s\n", TOOL,
                 shared.folder.c_str(), std::strerror(error != 0 ? error : EIO));
    std::exit(1);
}

// An unnamed file in TMPDIR (or /tmp), gone with the process however it ends.
void openSharedInput(SharedInput& shared) {
    const char* folder = std::getenv("TMPDIR");
    shared.folder = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
    int fd = open(shared.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string path = shared.folder + "/gandrel-solve-XXXXXX";
        fd = mkstemp(path.data());
        if (fd >= 0) {
            unlink(path.c_str());
        }
    }
    shared.file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
    if (shared.file == nullptr) {
        stopOnTemporaryFile(shared, errno);
    }
}

void clearSharedInput(SharedInput& shared) {
    if (shared.file != nullptr && shared.nodes > 0) {
        std::fflush(shared.file);
        if (ftruncate(fileno(shared.file), 0) != 0) {
            stopOnTemporaryFile(shared, errno);
        }
        std::rewind(shared.file);
    }
    shared.nodes = 0;
}

void writeSharedNode(SharedInput& shared, const HistoryNode& node) {
    if (shared.file == nullptr) {
        openSharedInput(shared);
    }
    auto frame = static_cast<uint32_t>(node.frame);
    unsigned char bytes[SHARED_NODE_BYTES] = {static_cast<unsigned char>(frame),
                                              static_cast<unsigned char>(frame >> 8),
                                              static_cast<unsigned char>(frame >> 16),
                                              static_cast<unsigned char>(frame >> 24), node.code};
    if (std::fwrite(bytes, 1, sizeof bytes, shared.file) != sizeof bytes) {
        stopOnTemporaryFile(shared, errno);
    }
    ++shared.nodes;
}

// Hands every node written to `take`, oldest first.
template <typename Take> void readSharedInput(SharedInput& shared, Take take) {
    if (shared.nodes == 0) {
        return;
    }
    if (std::fflush(shared.file) != 0 || std::fseek(shared.file, 0, SEEK_SET) != 0) {
        stopOnTemporaryFile(shared, errno);
    }
    unsigned char bytes[SHARED_NODE_BYTES];
    for (int64_t i = 0; i < shared.nodes; ++i) {
        if (std::fread(bytes, 1, sizeof bytes, shared.file) != sizeof bytes) {
            stopOnTemporaryFile(shared, std::ferror(shared.file) != 0 ? errno : EIO);
        }
        uint32_t frame = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                         uint32_t{bytes[3]} << 24;
        take(HistoryNode{-1, static_cast<int32_t>(frame), bytes[4]});
    }
}

// ---- The bounded search: crafts whole, each with its input ------------------------------

// Crafts are merged when their whole records are equal: a field added to Player must be
// compared and hashed here too.
static_assert(sizeof(Player) == 32, "compare and hash every field of Player");

bool samePlayer(const Player& a, const Player& b) {
    return a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy && a.tick == b.tick &&
           a.hitTop == b.hitTop && a.hitBottom == b.hitBottom && a.fall == b.fall &&
           a.countedKeys == b.countedKeys;
}

uint64_t pair(int32_t high, int32_t low) {
    return uint64_t{static_cast<uint32_t>(high)} << 32 | static_cast<uint32_t>(low);
}

// Equal records give equal hashes; unequal ones seldom do, and are told apart by samePlayer.
// The fields are spread over the word by odd multipliers and mixed once at the end.
uint64_t hashPlayer(const Player& p) {
    uint32_t flags =
        uint32_t{p.countedKeys} | uint32_t{p.hitTop} << 8 | uint32_t{p.hitBottom} << 16;
    uint64_t word = pair(p.y, p.dy) ^ pair(p.tick, p.fall) * 0x9E3779B97F4A7C15u ^
                    pair(p.x, p.dx) * 0xC2B2AE3D27D4EB4Fu ^ flags * 0x165667B19E3779F9u;
    word ^= word >> 33;
    word *= 0xFF51AFD7ED558CCDu;
    word ^= word >> 33;
    word *= 0xC4CEB9FE1A85EC53u;
    return word ^ (word >> 33);
}

// Orders crafts by where they are and how they move: row first, then the row change the
// next frame would bring with no key changed, then the rest of the record.
bool spreadOrder(const Player& a, const Player& b) {
    if (a.y != b.y) {
        return a.y < b.y;
    }
    int32_t speedA = a.dy + a.fall;
    int32_t speedB = b.dy + b.fall;
    if (speedA != speedB) {
        return speedA < speedB;
    }
    if (a.dy != b.dy) {
        return a.dy < b.dy;
    }
    if (a.fall != b.fall) {
        return a.fall < b.fall;
    }
    if (a.tick != b.tick) {
        return a.tick < b.tick;
    }
    if (a.countedKeys != b.countedKeys) {
        return a.countedKeys < b.countedKeys;
    }
    if (a.x != b.x) {
        return a.x < b.x;
    }
    return a.dx < b.dx;
}

// A step through 0 .. size - 1 that visits each once: about 0.618 of the size, prime to it.
size_t spreadStride(size_t size) {
    size_t stride = std::max<size_t>(1, size * 618 / 1000);
    while (std::gcd(stride, size) != 1) {
        ++stride;
    }
    return stride;
}

// A craft reached this frame: the record, the input that led to the craft it came from, and
// the way it played this frame.
struct Candidate {
    Player player;
    int32_t history;
    uint8_t code;
};

// The crafts reached in one frame, each record once: the first way found to it is kept.
struct CandidateSet {
    std::vector<Candidate> candidates;
    // Open addressing over `candidates`: the high half of a slot is the record's hash, the
    // low half its index plus one, and 0 an empty slot.
    std::vector<uint64_t> slots;
};

// Empties the set, sized for about `expected` records; it grows when more come.
void clearSet(CandidateSet& set, size_t expected) {
    set.candidates.clear();
    size_t size = 1024;
    while (size < 2 * expected) {
        size *= 2;
    }
    set.slots.assign(size, 0);
}

void insertCandidate(CandidateSet& set, const Candidate& candidate) {
    if (2 * (set.candidates.size() + 1) > set.slots.size()) {
        std::vector<Candidate> kept;
        kept.swap(set.candidates);
        clearSet(set, 2 * kept.size());
        for (const Candidate& each : kept) {
            insertCandidate(set, each);
        }
    }
    uint64_t hash = hashPlayer(candidate.player);
    uint64_t tag = hash & 0xFFFFFFFF00000000u;
    size_t mask = set.slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        uint64_t entry = set.slots[slot];
        if (entry == 0) {
            set.candidates.push_back(candidate);
            set.slots[slot] = tag | set.candidates.size();
            return;
        }
        if ((entry & 0xFFFFFFFF00000000u) == tag &&
            samePlayer(set.candidates[(entry & 0xFFFFFFFFu) - 1].player, candidate.player)) {
            return;
        }
    }
}

// The game as the bounded search plays it: the tunnel and the rest of the game's state, shared
// by every craft, and one record per craft with its input.
struct Search {
    GameState state;
    std::vector<Candidate> crafts; // those alive after the last frame
    int32_t frame = 0;             // play frames run
    int32_t diedAt = 0;            // the play frame that no craft survived, or 0
    bool pruned = false;           // whether any craft reached was let go
    size_t mostHeld = 0;
    size_t lastReached = 0; // crafts reached in the last frame, before any were let go
    // The crafts' input since the shared part: a craft's history is its last node, or -1 when
    // its input is the shared part alone. Parents come before their children.
    std::vector<HistoryNode> nodes;
    SharedInput shared;
    size_t compactAt = 0;
    size_t mostNodes = 0;
    // Scratch, kept between frames.
    CandidateSet reached;
    std::vector<Candidate> spread;
    std::vector<size_t> rowStarts;
    std::vector<int32_t> renumbered;
};

// The nodes held in memory before the history is first compacted and its shared part written
// out; after that, twice as many as the compaction left. 96 crafts add up to 96 nodes a frame,
// and differ in the input of a few dozen frames back.
constexpr size_t FIRST_COMPACTION = size_t{1} << 13;

void startSearch(Search& search, const GameState& state, const Player& player) {
    search.state = state;
    search.crafts.assign(1, Candidate{player, -1, 0});
    search.frame = 0;
    search.diedAt = 0;
    search.pruned = false;
    search.mostHeld = 1;
    search.lastReached = 1;
    search.nodes.clear();
    clearSharedInput(search.shared);
    search.compactAt = FIRST_COMPACTION;
}

// Puts the crafts reached in spreadOrder: a counting sort by row, then each row's few sorted.
void sortByRow(Search& search) {
    std::vector<Candidate>& crafts = search.reached.candidates;
    int32_t low = crafts.front().player.y;
    int32_t high = low;
    for (const Candidate& craft : crafts) {
        low = std::min(low, craft.player.y);
        high = std::max(high, craft.player.y);
    }
    auto order = [](const Candidate& a, const Candidate& b) {
        return spreadOrder(a.player, b.player);
    };
    if (int64_t{high} - low > MAX_SORTED_ROWS) {
        std::sort(crafts.begin(), crafts.end(), order);
        return;
    }
    std::vector<size_t>& rowStarts = search.rowStarts;
    rowStarts.assign(static_cast<size_t>(high - low) + 2, 0);
    for (const Candidate& craft : crafts) {
        ++rowStarts[static_cast<size_t>(craft.player.y - low) + 1];
    }
    for (size_t row = 1; row < rowStarts.size(); ++row) {
        rowStarts[row] += rowStarts[row - 1];
    }
    std::vector<Candidate>& sorted = search.spread;
    sorted.resize(crafts.size());
    for (const Candidate& craft : crafts) {
        sorted[rowStarts[static_cast<size_t>(craft.player.y - low)]++] = craft;
    }
    crafts.swap(sorted);
    size_t start = 0;
    for (size_t row = 0; row + 1 < rowStarts.size(); ++row) {
        // Each row's crafts now end where the next row's began.
        std::sort(crafts.begin() + start, crafts.begin() + rowStarts[row], order);
        start = rowStarts[row];
    }
}

// Keeps `bound` of the crafts, spread over the rows they are on: one from every row before a
// second from any, rows taken evenly where there are more of them than room. Within a row the
// crafts lie in order of speed, and each round takes the next of a walk through them that
// starts in the middle and strides over about 0.6 of the row, so that a row's picks differ in
// speed. The order depends on the records alone, so the choice does too.
void keepSpread(Search& search, size_t bound) {
    sortByRow(search);
    std::vector<Candidate>& crafts = search.reached.candidates;
    std::vector<size_t>& starts = search.rowStarts;
    starts.clear();
    for (size_t i = 0; i < crafts.size(); ++i) {
        if (i == 0 || crafts[i - 1].player.y != crafts[i].player.y) {
            starts.push_back(i);
        }
    }
    starts.push_back(crafts.size());
    size_t rows = starts.size() - 1;
    std::vector<Candidate>& kept = search.spread;
    kept.clear();
    for (size_t round = 0; kept.size() < bound; ++round) {
        size_t open = 0; // the rows that still have a craft for this round
        for (size_t r = 0; r < rows; ++r) {
            open += starts[r + 1] - starts[r] > round ? 1 : 0;
        }
        if (open == 0) {
            break;
        }
        size_t room = bound - kept.size();
        size_t seen = 0;
        for (size_t r = 0; r < rows; ++r) {
            size_t size = starts[r + 1] - starts[r];
            if (size <= round) {
                continue;
            }
            // With less room than rows, every (open / room)-th row.
            if (open <= room || (seen * room) / open != ((seen + 1) * room) / open) {
                size_t stride = spreadStride(size);
                kept.push_back(crafts[starts[r] + (size / 2 + round * stride) % size]);
            }
            ++seen;
        }
    }
    crafts.swap(kept);
}

// How many of the oldest nodes (compacted, so each on some craft's input) every craft's input
// holds: those up to the last that no craft ends on and that has a single child, the next node.
size_t sharedNodeCount(Search& search) {
    if (search.nodes.empty()) {
        return 0;
    }
    // Counts, for each node, the nodes and crafts that follow on from it.
    std::vector<int32_t>& followers = search.renumbered;
    followers.assign(search.nodes.size(), 0);
    int32_t roots = 0;
    for (const HistoryNode& node : search.nodes) {
        if (node.parent >= 0) {
            ++followers[node.parent];
        } else {
            ++roots;
        }
    }
    for (const Candidate& craft : search.crafts) {
        if (craft.history < 0) {
            return 0; // a craft whose input is the shared part alone: it shares no more
        }
        ++followers[craft.history];
    }
    if (roots != 1) {
        return 0;
    }
    size_t count = 1;
    while (count < search.nodes.size() && followers[count - 1] == 1 &&
           search.nodes[count].parent == static_cast<int32_t>(count - 1)) {
        ++count;
    }
    return count;
}

// Keeps only the input that some craft alive still needs, in the same order, and writes out
// the part that every craft's input shares.
void compactHistory(Search& search) {
    std::vector<int32_t>& renumbered = search.renumbered;
    renumbered.assign(search.nodes.size(), -1);
    for (const Candidate& craft : search.crafts) {
        for (int32_t node = craft.history; node >= 0 && renumbered[node] < 0;
             node = search.nodes[node].parent) {
            renumbered[node] = 0;
        }
    }
    int32_t next = 0;
    for (size_t node = 0; node < search.nodes.size(); ++node) {
        if (renumbered[node] < 0) {
            continue;
        }
        HistoryNode moved = search.nodes[node];
        if (moved.parent >= 0) {
            moved.parent = renumbered[moved.parent];
        }
        renumbered[node] = next;
        search.nodes[next++] = moved;
    }
    search.nodes.resize(next);
    for (Candidate& craft : search.crafts) {
        if (craft.history >= 0) {
            craft.history = renumbered[craft.history];
        }
    }

    auto shared = static_cast<int32_t>(sharedNodeCount(search));
    for (int32_t node = 0; node < shared; ++node) {
        writeSharedNode(search.shared, search.nodes[node]);
    }
    search.nodes.erase(search.nodes.begin(), search.nodes.begin() + shared);
    for (HistoryNode& node : search.nodes) {
        node.parent -= shared; // the last shared node's child now starts from -1
    }
    for (Candidate& craft : search.crafts) {
        craft.history -= shared;
    }
    search.compactAt = std::max(FIRST_COMPACTION, 2 * search.nodes.size());
}

// Runs one play frame for every craft held, each way it can play it, and then the tunnel's
// advance, as the game's frame does after the player's. At most `bound` crafts are held.
void searchFrame(Search& search, size_t bound) {
    ++search.frame;
    CandidateSet& reached = search.reached;
    // About as many as last frame: the table then seldom grows while it fills.
    clearSet(reached, search.lastReached + search.lastReached / 4);
    for (const Candidate& craft : search.crafts) {
        uint8_t codes[MAX_CHOICES_OPEN];
        int count = choicesFor(craft.player.countedKeys, codes);
        for (int i = 0; i < count; ++i) {
            Player player = craft.player;
            if (playFrame(player, search.state, choices[codes[i]])) {
                insertCandidate(reached, Candidate{player, craft.history, codes[i]});
            }
        }
    }
    advanceTunnel(search.state);
    search.lastReached = reached.candidates.size();

    if (reached.candidates.size() > bound) {
        keepSpread(search, bound);
        search.pruned = true;
    }
    search.crafts.swap(reached.candidates);
    search.mostHeld = std::max(search.mostHeld, search.crafts.size());
    if (search.crafts.empty()) {
        search.diedAt = search.frame;
        return;
    }
    // A frame with events is noted in the input of the crafts that keep it.
    for (Candidate& craft : search.crafts) {
        if (craft.code != choiceCode(UP_NONE, DOWN_NONE)) {
            search.nodes.push_back(HistoryNode{craft.history, search.frame, craft.code});
            craft.history = static_cast<int32_t>(search.nodes.size() - 1);
            craft.code = choiceCode(UP_NONE, DOWN_NONE);
        }
    }
    search.mostNodes = std::max(search.mostNodes, search.nodes.size());
    if (search.nodes.size() > search.compactAt) {
        compactHistory(search);
    }
}

// Runs frames until the search reaches `frames` play frames or holds no craft.
void runUntil(Search& search, int32_t frames, size_t bound) {
    while (search.frame < frames && search.diedAt == 0) {
        searchFrame(search, bound);
        noteFrame(search.frame, frames);
    }
}

// ---- The exact search: every state the keys can reach, by rows --------------------------

// With the craft at x 0 and left and right never touched, a state is a row and the rest of
// the record, its class: dy, tick, fall and the keys counted. Each class holds the rows its
// crafts are on as one bit each. The craft's top never leaves rows 0 to 383: it cannot go
// above the screen, and sinks at most a few rows below it (one that did would be let go).
constexpr int32_t ROW_SPAN = 384;
using RowSet = std::bitset<ROW_SPAN>;
// Past this many classes the exact search lets the new ones go, and proves nothing: some
// 1.5 KiB each. The keys reach 898 in all at x 0, within the first few hundred play frames, on
// the tunnels tried. (A test builds the solver with fewer, to see it let states go.)
#ifdef GANDREL_SOLVE_MAX_CLASSES
constexpr size_t MAX_CLASSES = GANDREL_SOLVE_MAX_CLASSES;
#else
constexpr size_t MAX_CLASSES = size_t{1} << 14;
#endif
constexpr uint32_t NO_CLASS = UINT32_MAX;

// Where one way of playing a frame takes some of a class's rows: to `target`'s rows, each
// `shift` rows on (NO_CLASS: out of the rows or the classes the search holds).
struct ClassMove {
    uint32_t target;
    int32_t shift;
    RowSet rows;
};

struct CraftClass {
    Player player;                   // the class's record, on row 0
    int32_t firstMove[CHOICE_COUNT]; // into ExactSearch.moves, or -1 until first needed
    int32_t moveCount[CHOICE_COUNT];
};

struct ExactSearch {
    GameState state;
    // The tunnel with every column away from x 0: there updatePlayer moves a craft without a
    // wall test, which is how the moves of a class are found.
    GameState open;
    std::vector<CraftClass> classes;
    std::unordered_map<uint64_t, uint32_t> classIndex;
    std::vector<ClassMove> moves;
    std::vector<RowSet> rows;      // by class: the rows held after the last frame
    std::vector<RowSet> next;      // by class: the rows reached in this frame
    std::vector<uint32_t> live;    // the classes with rows held
    std::vector<uint32_t> touched; // the classes with rows reached
    // The rows on which a craft at x 0 survives the wall test this frame, and the columns
    // beside x 0 they were found for.
    RowSet wallFree;
    std::vector<Column> wallFreeFor;
    std::vector<Column> beside;
    int32_t frame = 0;
    int32_t diedAt = 0;
    bool pruned = false; // whether any state reached was let go
    size_t mostHeld = 0;
};

// The class of `player` as a key, or false if it is not one of the states the search holds:
// the craft off x 0, moving sideways or with a wall flag set, or counts out of their range.
// As in samePlayer, every field of Player counts.
bool classKey(const Player& player, uint64_t& key) {
    if (player.x != 0 || player.dx != 0 || player.hitTop != 0 || player.hitBottom != 0 ||
        player.tick < 0 || player.tick > 255 || player.fall < 0 || player.fall > 255) {
        return false;
    }
    key = uint64_t{static_cast<uint32_t>(player.dy)} |
          uint64_t{static_cast<uint8_t>(player.tick)} << 32 |
          uint64_t{static_cast<uint8_t>(player.fall)} << 40 | uint64_t{player.countedKeys} << 48;
    return true;
}

// The index of the class of `player`, made if new; NO_CLASS past the classes the search holds.
uint32_t classOf(ExactSearch& search, const Player& player) {
    uint64_t key = 0;
    if (!classKey(player, key)) {
        return NO_CLASS;
    }
    auto found = search.classIndex.find(key);
    if (found != search.classIndex.end()) {
        return found->second;
    }
    if (search.classes.size() >= MAX_CLASSES) {
        return NO_CLASS;
    }
    CraftClass made{};
    made.player = player;
    made.player.y = 0;
    std::fill(std::begin(made.firstMove), std::end(made.firstMove), -1);
    auto index = static_cast<uint32_t>(search.classes.size());
    search.classes.push_back(made);
    search.classIndex.emplace(key, index);
    search.rows.emplace_back();
    search.next.emplace_back();
    return index;
}

// Finds where `code` takes each row of a class, by running the game's handleKey and
// updatePlayer on a craft of that class on every row, in the tunnel with no wall beside it,
// and groups the rows that go to the same class by the same shift.
void makeMoves(ExactSearch& search, uint32_t index, uint8_t code) {
    auto first = static_cast<int32_t>(search.moves.size());
    for (int32_t row = 0; row < ROW_SPAN; ++row) {
        Player player = search.classes[index].player;
        player.y = row;
        bool flying = playFrame(player, search.open, choices[code]);
        bool inRows = player.y >= 0 && player.y < ROW_SPAN;
        uint32_t target = flying && inRows ? classOf(search, player) : NO_CLASS;
        int32_t shift = target == NO_CLASS ? 0 : player.y - row;
        auto move =
            std::find_if(search.moves.begin() + first, search.moves.end(), [&](const ClassMove& m) {
                return m.target == target && m.shift == shift;
            });
        if (move == search.moves.end()) {
            search.moves.push_back(ClassMove{target, shift, RowSet{}});
            move = search.moves.end() - 1;
        }
        move->rows.set(static_cast<size_t>(row));
    }
    search.classes[index].firstMove[code] = first;
    search.classes[index].moveCount[code] = static_cast<int32_t>(search.moves.size()) - first;
}

// The rows on which a craft at x 0 survives this frame's wall test, as updatePlayer finds it
// for a craft that keeps still on each row; found again only when the columns beside x 0 (the
// only ones its test reads) change.
void findWallFree(ExactSearch& search) {
    search.beside.clear();
    for (const Column& column : search.state.columns) {
        if (columnMeetsPlayer(column.x, 0)) {
            search.beside.push_back(column);
        }
    }
    auto same = [](const Column& a, const Column& b) { return a.gap == b.gap && a.y == b.y; };
    if (!search.wallFreeFor.empty() && search.beside.size() == search.wallFreeFor.size() &&
        std::equal(search.beside.begin(), search.beside.end(), search.wallFreeFor.begin(), same)) {
        return;
    }
    search.wallFreeFor = search.beside;
    search.wallFree.reset();
    for (int32_t row = 0; row < ROW_SPAN; ++row) {
        Player still{};
        still.y = row;
        updatePlayer(still, search.state);
        if (search.state.phase == PHASE_PLAY) {
            search.wallFree.set(static_cast<size_t>(row));
        }
        search.state.phase = PHASE_PLAY;
    }
}

// Whether `rows` shifted by `shift` (a positive shift moves rows to higher numbers).
RowSet shifted(const RowSet& rows, int32_t shift) {
    return shift >= 0 ? rows << static_cast<size_t>(shift) : rows >> static_cast<size_t>(-shift);
}

void startExact(ExactSearch& search, const GameState& state, const Player& player) {
    search.state = state;
    search.open = state;
    for (Column& column : search.open.columns) {
        column.x = 4 * SCREEN_W;
    }
    search.frame = 0;
    search.diedAt = 0;
    search.pruned = false;
    search.live.clear();
    search.mostHeld = 1;
    uint32_t first = classOf(search, player);
    if (first == NO_CLASS) {
        search.pruned = true; // held nowhere: the search dies at once, proving nothing
        return;
    }
    search.rows[first].set(static_cast<size_t>(player.y));
    search.live.push_back(first);
}

// One play frame of every state held, each way it can be played, then the tunnel's advance.
void exactFrame(ExactSearch& search) {
    ++search.frame;
    findWallFree(search);
    search.touched.clear();
    for (uint32_t index : search.live) {
        const RowSet held = search.rows[index];
        search.rows[index].reset();
        uint8_t codes[MAX_CHOICES_OPEN];
        int count = choicesFor(search.classes[index].player.countedKeys, codes);
        for (int i = 0; i < count; ++i) {
            if (search.classes[index].firstMove[codes[i]] < 0) {
                makeMoves(search, index, codes[i]);
            }
            int32_t first = search.classes[index].firstMove[codes[i]];
            int32_t end = first + search.classes[index].moveCount[codes[i]];
            for (int32_t m = first; m < end; ++m) {
                const ClassMove& move = search.moves[m];
                RowSet moved = held & move.rows;
                if (moved.none()) {
                    continue;
                }
                if (move.target == NO_CLASS) {
                    // Crafts that crash with no wall beside them, or that leave what the
                    // search holds: the first are none of the game's, the second let go.
                    search.pruned = true;
                    continue;
                }
                moved = shifted(moved, move.shift) & search.wallFree;
                if (moved.none()) {
                    continue;
                }
                if (search.next[move.target].none()) {
                    search.touched.push_back(move.target);
                }
                search.next[move.target] |= moved;
            }
        }
    }
    advanceTunnel(search.state);
    search.live.clear();
    size_t held = 0;
    for (uint32_t index : search.touched) {
        search.rows[index] = search.next[index];
        search.next[index].reset();
        held += search.rows[index].count();
        search.live.push_back(index);
    }
    search.mostHeld = std::max(search.mostHeld, held);
    if (search.live.empty()) {
        search.diedAt = search.frame;
    }
}

void runExactUntil(ExactSearch& search, int32_t frames) {
    while (search.frame < frames && search.diedAt == 0) {
        exactFrame(search);
        noteFrame(search.frame, frames);
    }
}

// ---- Output ------------------------------------------------------------------------------

// Every write is checked: the first that fails ends the tool with one line.
void writeText(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    stopIfOutputFailed(TOOL);
}

void writeNode(const HistoryNode& node, int32_t titleFrames) {
    const Choice& choice = choices[node.code];
    for (int i = 0; i < choice.count; ++i) {
        const SDL_KeyboardEvent& key = choice.events[i].key;
        writeText(std::to_string(titleFrames + node.frame) +
                  (key.type == SDL_KEYDOWN ? " down " : " up ") + scriptKeyName(key.keysym.sym) +
                  "\n");
    }
}

// The input of the first craft alive, as a script: each event on its frame of the run.
void writeScript(Search& search, const ToolOptions& options, int32_t titleFrames) {
    std::vector<HistoryNode> input;
    for (int32_t node = search.crafts.front().history; node >= 0;
         node = search.nodes[node].parent) {
        input.push_back(search.nodes[node]);
    }
    std::reverse(input.begin(), input.end());
    writeText("# trace: --seed " + std::to_string(options.seed) + " --frames " +
              std::to_string(titleFrames + options.frames) + "\n");
    writeText("# gandrel-solve: up and down for " + std::to_string(options.frames) +
              " play frames, from frame " + std::to_string(titleFrames + 1) + " of the run\n");
    readSharedInput(search.shared, [&](const HistoryNode& node) { writeNode(node, titleFrames); });
    for (const HistoryNode& node : input) {
        writeNode(node, titleFrames);
    }
}

void writeStuck(int32_t playFrame, int32_t titleFrames, bool proof) {
    std::string where = "play frame " + std::to_string(playFrame) + " (frame " +
                        std::to_string(titleFrames + playFrame) + " of the run)";
    if (proof) {
        writeText("no input survives " + where +
                  ": proven, every state the up and down keys can reach crashes there\n");
    } else {
        writeText("no input found past " + where +
                  ": not a proof, the search held only some of the states reached\n");
    }
}

long peakMemoryKib() {
    return statusField("/proc/self/status", "VmHWM:");
}

struct Figures {
    int64_t startNs = 0;
    int searches = 0;        // bounded searches run
    size_t bound = 0;        // the last one's bound
    size_t boundedHeld = 0;  // the most crafts it held in a frame
    size_t mostNodes = 0;    // the most frames of input it held in memory
    int64_t sharedNodes = 0; // the frames of input it wrote out, in the end
    int32_t exactFrames = 0; // play frames the exact search ran
    size_t exactHeld = 0;
    size_t exactClasses = 0;
};

// The search's figures, one "name: value" a line, as gandrel-bench gives its own.
void writeFigures(const Figures& figures, int32_t framesSolved, bool solved) {
    double seconds =
        static_cast<double>(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - figures.startNs) / 1e9;
    std::fprintf(stderr, "solved: %s\n", solved ? "yes" : "no");
    std::fprintf(stderr, "play_frames_solved: %d\n", static_cast<int>(framesSolved));
    std::fprintf(stderr, "cpu_seconds: %.3f\n", seconds);
    std::fprintf(stderr, "play_frames_per_second: %.0f\n",
                 seconds > 0 ? static_cast<double>(framesSolved) / seconds : 0.0);
    std::fprintf(stderr, "bounded_searches: %d\n", figures.searches);
    std::fprintf(stderr, "bound: %zu\n", figures.bound);
    std::fprintf(stderr, "bounded_states_held_most: %zu\n", figures.boundedHeld);
    std::fprintf(stderr, "input_frames_in_memory_most: %zu\n", figures.mostNodes);
    std::fprintf(stderr, "input_frames_written_out: %lld\n",
                 static_cast<long long>(figures.sharedNodes));
    std::fprintf(stderr, "exact_play_frames: %d\n", static_cast<int>(figures.exactFrames));
    std::fprintf(stderr, "exact_states_held_most: %zu\n", figures.exactHeld);
    std::fprintf(stderr, "exact_classes: %zu\n", figures.exactClasses);
    std::fprintf(stderr, "peak_memory_kib: %ld\n", peakMemoryKib());
}

} // namespace

int main(int argc, char** argv) {
    stopIfOutputClosed(TOOL, prepareProcess());
    ToolOptions options;
    std::string problem = readToolOptions(argc, argv, ACCEPTED, options);
    if (problem.empty() && !options.help) {
        problem = missingOption(options, OPTION_SEED | OPTION_PLAY_FRAMES);
    }
    if (!problem.empty()) {
        return usageError(TOOL, USAGE, problem);
    }
    if (options.help) {
        writeText(std::string(USAGE) + HELP);
        finishOutput(TOOL);
        return 0;
    }

    Figures figures;
    figures.startNs = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.nextNs = monotonicNow() + PROGRESS_AFTER_NS;
    catchStopSignals();
    GameState state{};
    Player player{};
    int status = startHeadless(state, player, options.seed);
    if (status != 0) {
        return status;
    }
    // No picture is shown: the frames run the game's logic alone.
    state.drawing = false;
    // The run's title, as the game plays it, up to the first play frame.
    int32_t titleFrames = 0;
    while (state.phase == PHASE_TITLE) {
        runFrame(state, player);
        ++titleFrames;
    }
    makeChoices();
    auto frames = static_cast<int32_t>(options.frames);

    // The bounded search, grown until it survives or the exact search shows where no input can.
    // Where a bounded search dies having let crafts go, the exact search is asked whether any
    // input lives on past that frame: if none does, that is where the tunnel allows none;
    // otherwise the bounded search let go of the crafts that mattered, and a larger one is
    // tried. The exact search goes on from where it stopped, if asked again.
    Search bounded;
    ExactSearch exact;
    bool exactStarted = false;
    int32_t stuckAt = 0;
    bool proof = false;
    for (size_t bound = FIRST_BOUND;; bound *= BOUND_GROWTH) {
        startSearch(bounded, state, player);
        ++figures.searches;
        beginProgress(figures.searches == 1
                          ? std::string("searching")
                          : "search " + std::to_string(figures.searches) + " (" +
                                withCommas(static_cast<int64_t>(bound)) + " states)",
                      0);
        runUntil(bounded, frames, bound);
        figures.bound = bound;
        figures.boundedHeld = std::max(figures.boundedHeld, bounded.mostHeld);
        figures.mostNodes = std::max(figures.mostNodes, bounded.mostNodes);
        figures.sharedNodes = bounded.shared.nodes;
        if (bounded.diedAt == 0) {
            break;
        }
        if (!bounded.pruned) {
            stuckAt = bounded.diedAt; // it held every state: it was the exact search
            proof = true;
            break;
        }
        if (!exactStarted) {
            startExact(exact, state, player);
            exactStarted = true;
        }
        beginProgress("checking every state", exact.frame);
        runExactUntil(exact, bounded.diedAt);
        figures.exactFrames = exact.frame;
        figures.exactHeld = exact.mostHeld;
        figures.exactClasses = exact.classes.size();
        if (exact.diedAt != 0) {
            // A pruned exact search holds only some of the states; its death proves nothing.
            stuckAt = bounded.diedAt;
            proof = !exact.pruned;
            break;
        }
        if (bound >= LAST_BOUND) {
            stuckAt = bounded.diedAt;
            break;
        }
    }
    endProgress();
    shutDown(state);

    bool solved = stuckAt == 0;
    if (solved) {
        writeScript(bounded, options, titleFrames);
    } else {
        writeStuck(stuckAt, titleFrames, proof);
    }
    finishOutput(TOOL);
    if (options.stats) {
        writeFigures(figures, solved ? frames : stuckAt - 1, solved);
    }
    return solved ? 0 : STATUS_NO_INPUT;
}
