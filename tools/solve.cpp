// gandrel-solve: searches the up and down keys for a script that survives a run's first game for
// a number of play frames, running the game's own code for every step, or shows where none can.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include "game/game.h"
#include "headless.h"
#include "measure.h"
#include "options.h"
#include "output.h"
#include "platform/platform.h"
#include "player/player.h"
#include "runs/script.h"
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
    "Exit status: 0 a script was printed, 3 no input was found (the line says whether none\n"
    "exists), 2 bad options, 1 the game could not start or standard output could not be written.\n";

constexpr int STATUS_NO_INPUT = 3;

// The bounded search starts with this many states a frame and, where it dies but the exact
// search shows that some input lives on, tries again with four times as many.
constexpr size_t FIRST_BOUND = 96;
constexpr size_t BOUND_GROWTH = 4;
// The play frames between two regenerations of one column.
constexpr int32_t RING_ROUND_FRAMES = COLUMN_COUNT * SPRITE_SIZE / SCROLL_STEP;
// Past this many states a frame the exact search stops being held exactly: it would hold
// more than any tunnel at x 0 has been seen to need (some 130,000 states) many times over.
constexpr size_t EXACT_LIMIT = size_t{1} << 22;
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
int choicesFor(uint8_t held, uint8_t codes[8]) {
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

// One frame with events in a craft's input, linked back to the one before it.
struct HistoryNode {
    int32_t parent;
    int32_t frame; // the play frame, from 1
    uint8_t code;  // the choice's index
};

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

// The game as the search plays it: the tunnel and the rest of the game's state, shared by
// every craft, and one record per craft.
struct Search {
    GameState state;
    std::vector<Candidate> crafts; // those alive after the last frame
    int32_t frame = 0;             // play frames run
    int32_t diedAt = 0;            // the play frame that no craft survived, or 0
    bool pruned = false;           // whether any craft reached was let go
    size_t mostHeld = 0;
    size_t lastReached = 0;         // crafts reached in the last frame, before any were let go
    std::vector<HistoryNode> nodes; // the crafts' input, kept only by the bounded search
    size_t compactAt = 0;
    // Scratch, kept between frames.
    CandidateSet reached;
    std::vector<Candidate> spread;
    std::vector<size_t> rowStarts;
    std::vector<int32_t> renumbered;
};

void startSearch(Search& search, const GameState& state, const Player& player) {
    search.state = state;
    search.crafts.assign(1, Candidate{player, -1, 0});
    search.frame = 0;
    search.diedAt = 0;
    search.pruned = false;
    search.mostHeld = 1;
    search.lastReached = 1;
    search.nodes.clear();
    search.compactAt = size_t{1} << 16;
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

// Keeps only the input that some craft alive still needs, in the same order.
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
    search.compactAt = std::max(size_t{1} << 16, 2 * search.nodes.size());
}

// Runs one play frame for every craft held, each way it can play it, and then the tunnel's
// advance, as the game's frame does after the player's. `bound` 0 holds every craft reached
// and keeps no input; otherwise at most `bound` crafts are held, with their input.
void searchFrame(Search& search, size_t bound) {
    ++search.frame;
    CandidateSet& reached = search.reached;
    // About as many as last frame: the table then seldom grows while it fills.
    clearSet(reached, search.lastReached + search.lastReached / 4);
    for (const Candidate& craft : search.crafts) {
        uint8_t codes[8];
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

    if (bound > 0 && reached.candidates.size() > bound) {
        keepSpread(search, bound);
        search.pruned = true;
    }
    if (bound == 0 && reached.candidates.size() > EXACT_LIMIT) {
        keepSpread(search, EXACT_LIMIT);
        search.pruned = true;
    }
    search.crafts.swap(reached.candidates);
    search.mostHeld = std::max(search.mostHeld, search.crafts.size());
    if (search.crafts.empty()) {
        search.diedAt = search.frame;
        return;
    }
    if (bound == 0) {
        return; // the exact search keeps no input
    }
    // A frame with events is noted in the input of the crafts that keep it.
    for (Candidate& craft : search.crafts) {
        if (craft.code != choiceCode(UP_NONE, DOWN_NONE)) {
            search.nodes.push_back(HistoryNode{craft.history, search.frame, craft.code});
            craft.history = static_cast<int32_t>(search.nodes.size() - 1);
            craft.code = choiceCode(UP_NONE, DOWN_NONE);
        }
    }
    if (search.nodes.size() > search.compactAt) {
        compactHistory(search);
    }
}

// Runs frames until the search reaches `frames` play frames or holds no craft.
void runUntil(Search& search, int32_t frames, size_t bound) {
    while (search.frame < frames && search.diedAt == 0) {
        searchFrame(search, bound);
    }
}

// Every write is checked: the first that fails ends the tool with one line.
void writeText(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    stopIfOutputFailed(TOOL);
}

// The input of the first craft alive, as a script: each event on its frame of the run.
void writeScript(const Search& search, const ToolOptions& options, int32_t titleFrames) {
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
    for (const HistoryNode& node : input) {
        const Choice& choice = choices[node.code];
        for (int i = 0; i < choice.count; ++i) {
            const SDL_KeyboardEvent& key = choice.events[i].key;
            writeText(std::to_string(titleFrames + node.frame) +
                      (key.type == SDL_KEYDOWN ? " down " : " up ") +
                      scriptKeyName(key.keysym.sym) + "\n");
        }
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
    int32_t exactFrames = 0; // play frames the exact search ran
    size_t exactHeld = 0;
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
    std::fprintf(stderr, "exact_play_frames: %d\n", static_cast<int>(figures.exactFrames));
    std::fprintf(stderr, "exact_states_held_most: %zu\n", figures.exactHeld);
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
    GameState state{};
    Player player{};
    int status = startHeadless(state, player, options.seed);
    if (status != 0) {
        return status;
    }
    // The run's title, as the game plays it, up to the first play frame.
    int32_t titleFrames = 0;
    while (state.phase == PHASE_TITLE) {
        runFrame(state, player);
        ++titleFrames;
    }
    makeChoices();
    int32_t frames = static_cast<int32_t>(options.frames);

    // The bounded search, grown until it survives or the exact search shows where no input can.
    // A bigger search that dies where a smaller one did, within a round of the ring, has most
    // likely met a wall, and the exact search is asked; otherwise the smaller one let go of the
    // crafts that mattered. The exact search goes on from where it stopped, if asked again.
    Search bounded;
    Search exact;
    bool exactStarted = false;
    int32_t lastDeath = -RING_ROUND_FRAMES;
    int32_t stuckAt = 0;
    bool proof = false;
    for (size_t bound = FIRST_BOUND;; bound *= BOUND_GROWTH) {
        startSearch(bounded, state, player);
        runUntil(bounded, frames, bound);
        ++figures.searches;
        figures.bound = bound;
        figures.boundedHeld = std::max(figures.boundedHeld, bounded.mostHeld);
        if (bounded.diedAt == 0) {
            break;
        }
        if (!bounded.pruned) {
            stuckAt = bounded.diedAt;
            proof = true;
            break;
        }
        if (bounded.diedAt < lastDeath + RING_ROUND_FRAMES || bound >= EXACT_LIMIT) {
            if (!exactStarted) {
                startSearch(exact, state, player);
                exactStarted = true;
            }
            runUntil(exact, bounded.diedAt, 0);
            figures.exactFrames = exact.frame;
            figures.exactHeld = exact.mostHeld;
            if (exact.diedAt != 0 || bound >= EXACT_LIMIT) {
                stuckAt = exact.diedAt != 0 ? exact.diedAt : bounded.diedAt;
                proof = exact.diedAt != 0 && !exact.pruned;
                break;
            }
        }
        lastDeath = bounded.diedAt;
    }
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
