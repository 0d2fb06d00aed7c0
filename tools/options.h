// The command line the trace, replay and solve tools share: their options read and checked
// one way, and the script they name opened and read one way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "runs/script.h"

// The options, one bit each, for the set a tool takes and the set it was given.
enum ToolOption : uint32_t {
    OPTION_SEED = 1u << 0,
    OPTION_FRAMES = 1u << 1,
    OPTION_SCRIPT = 1u << 2,
    OPTION_LINK = 1u << 3,
    OPTION_FROM_LINK = 1u << 4,
    // The solver's --frames: play frames after the title, so fewer than a run can count.
    OPTION_PLAY_FRAMES = 1u << 5,
    OPTION_STATS = 1u << 6, // a flag, with no value
    // The replay tool's --link: a link to a run, a page's whole address or its fragment, left
    // where the command line has it as --from-link's is.
    OPTION_RUN_LINK = 1u << 7,
    // --day YYYY-MM-DD: the seed of that date's tunnel, as the page's tunnel of the day has it;
    // it names the seed, so --seed is not given with it.
    OPTION_DAY = 1u << 8,
};

struct ToolOptions {
    uint32_t given = 0;
    int64_t seed = 0;
    int64_t frames = 0;
    std::string scriptPath; // --script's, or --link's: a file, or - for standard input
    // --from-link's fragment (or the replay tool's --link), left where the command line has it:
    // it is measured against the link's cap before anything is made of it.
    const char* fragment = nullptr;
    bool stats = false;
    // --day was given a text that is no real date: refused in one line, as a bad link is.
    bool dayRefused = false;
    bool help = false;
};

// Reads the command line, taking only the options in `accepted` and checking each value as it
// comes. Returns "" when all are good (or --help was asked for), or what is wrong with them.
std::string readToolOptions(int argc, char** argv, uint32_t accepted, ToolOptions& options);
// "" when every option in `required` was given, or which one is missing.
std::string missingOption(const ToolOptions& options, uint32_t required);
// Says `problem` and the usage on standard error, and returns the status for a bad command line.
int usageError(const char* tool, const char* usage, const std::string& problem);
// Says the problem readToolOptions or the tool found with the command line, and returns the
// status for a bad one: with the usage after it, but a refused date alone on its line.
int optionsError(const char* tool, const char* usage, const std::string& problem,
                 const ToolOptions& options);
// Reads the whole script at `path` (- for standard input, refused if it was closed at the start,
// as prepareProcess's `closedAtStart` says), up to `mostEvents` events. Returns "" when it is
// read, or why it cannot be.
std::string loadScript(const std::string& path, uint32_t closedAtStart, Script& script,
                       size_t mostEvents);

// A script read as its frames are played, from a regular file or from standard input as it is
// (a pipe, a terminal), in constant memory whatever its length.
struct ScriptInput {
    const char* tool = "";
    std::string path;
    int fd = -1;
    // A regular file never keeps a read waiting; anything else is waited on, a stop heard.
    bool regular = true;
    int64_t frame = 0; // the frame being played, for the note of what a wait is for
    bool toldWaiting = false;
    // The replay's window, if any: while the script keeps a frame waiting, SDL's queue is
    // emptied into this buffer, and a window close ends the wait, for the frame to take it.
    EventBuffer* window = nullptr;
    ScriptReader reader;
};
// Opens the script at `path` for `tool` (as loadScript takes it) to be played, and reads it up
// to its first event, so that a script wrong from its first lines is refused before any frame.
// Returns "" when it is open, or why it cannot be, naming the script.
std::string openScriptInput(const char* tool, const std::string& path, uint32_t closedAtStart,
                            ScriptInput& input);
// Pushes the events of `frame` onto SDL's queue, as playScriptFrame does, the script read only
// as far as that takes. False, with `error` naming the script and its line, on a bad line.
bool playScriptInput(ScriptInput& input, int64_t frame, std::string& error);
void closeScriptInput(ScriptInput& input);
