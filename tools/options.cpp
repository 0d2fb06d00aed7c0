// The tools' shared command line: options, their values, and the script they name, read whole or
// as it is played.
#include "options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/state.h"
#include "platform/platform.h"
#include "runs/day.h"
#include "signals.h"

namespace {

struct OptionName {
    ToolOption option;
    const char* name;
};

constexpr OptionName OPTION_NAMES[] = {
    {OPTION_SEED, "--seed"},   {OPTION_FRAMES, "--frames"},       {OPTION_SCRIPT, "--script"},
    {OPTION_LINK, "--link"},   {OPTION_FROM_LINK, "--from-link"}, {OPTION_PLAY_FRAMES, "--frames"},
    {OPTION_STATS, "--stats"}, {OPTION_RUN_LINK, "--link"},       {OPTION_DAY, "--day"},
};

const char* nameOf(ToolOption option) {
    for (const OptionName& named : OPTION_NAMES) {
        if (named.option == option) {
            return named.name;
        }
    }
    return "?";
}

// The option named `name` among those accepted, or 0.
uint32_t optionNamed(const std::string& name, uint32_t accepted) {
    for (const OptionName& named : OPTION_NAMES) {
        if (name == named.name && (accepted & named.option) != 0) {
            return named.option;
        }
    }
    return 0;
}

// Takes the value of one option; "" when it is good, or what is wrong with it.
std::string takeValue(uint32_t option, char* text, ToolOptions& options) {
    std::string value = text;
    switch (option) {
    case OPTION_SEED:
        // Any 32-bit value: signed, or unsigned as the clock gives it.
        if (!parseNumber(value, INT32_MIN, UINT32_MAX, options.seed)) {
            return "the seed must be a 32-bit whole number, not " + quoteText(value);
        }
        return "";
    case OPTION_DAY: {
        int64_t days = 0;
        if (!readDay(value, days)) {
            options.dayRefused = true;
            return "the day must be a real date written YYYY-MM-DD, not " + quoteText(value);
        }
        options.seed = daySeed(days);
        return "";
    }
    case OPTION_FRAMES:
        if (!parseNumber(value, 1, INT32_MAX, options.frames)) {
            return "the frame count must be a whole number from 1, not " + quoteText(value);
        }
        return "";
    case OPTION_PLAY_FRAMES:
        if (!parseNumber(value, 1, INT32_MAX - TITLE_FRAMES, options.frames)) {
            return "the play frame count must be a whole number from 1 to " +
                   std::to_string(INT32_MAX - TITLE_FRAMES) + ", not " + quoteText(value);
        }
        return "";
    case OPTION_SCRIPT:
    case OPTION_LINK:
        if (value.empty()) {
            return std::string(nameOf(static_cast<ToolOption>(option))) +
                   " needs a file name, or - for standard input";
        }
        options.scriptPath = value;
        return "";
    default:
        options.fragment = text;
        return "";
    }
}

// Opens the script for reading; "" when it is open, or why it cannot be read. Only a
// regular file is taken, and the open never blocks: a FIFO with no writer would otherwise
// hold the tool for good, and a device could feed it without end. Standard input is read
// as it is, a pipe included, but a closed one is an error, not an empty script.
std::string openScript(const std::string& path, bool inputClosed, int& fd) {
    if (path == "-") {
        if (inputClosed) {
            return "standard input is closed";
        }
        fd = STDIN_FILENO;
        return "";
    }
    RegularFile opened = openRegularFile(path.c_str());
    switch (opened.problem) {
    case FILE_OPEN:
        break;
    case FILE_NOT_OPENED:
        return "cannot read the script " + quoteText(path) + ": " + std::strerror(opened.error);
    case FILE_NOT_EXAMINED:
        return "cannot tell what the script " + quoteText(path) +
               " is: " + std::strerror(opened.error);
    case FILE_NOT_REGULAR:
        return "the script " + quoteText(path) + " is not a regular file (- reads standard input)";
    }
    fd = opened.fd;
    return "";
}

bool inputWasClosed(uint32_t closedAtStart) {
    return (closedAtStart & (uint32_t{1} << STDIN_FILENO)) != 0;
}

// How long a wait for the script lasts between two looks at the window and at a stop, and how
// long the script may keep a frame waiting before the tool says what it waits for.
constexpr int64_t WAIT_SLICE_NS = FRAME_NS;
constexpr int64_t SILENCE_NOTED_NS = 1000000000;

// Waits until the script's descriptor can be read: false when a window close ends the wait.
bool waitForScript(ScriptInput& input) {
    int64_t waited = 0;
    while (!waitToRead(input.fd, WAIT_SLICE_NS)) {
        stopIfAsked();
        if (input.window != nullptr) {
            bufferEvents(*input.window);
            if (endNoted()) {
                return false;
            }
        }
        waited += WAIT_SLICE_NS;
        if (!input.toldWaiting && waited >= SILENCE_NOTED_NS) {
            input.toldWaiting = true;
            std::fprintf(
                stderr,
                "%s: waiting for the script on standard input (its events from frame %lld on)\n",
                input.tool, static_cast<long long>(input.frame));
        }
    }
    return true;
}

// The script's bytes, as a ScriptSource reads them.
int64_t readScriptInput(void* from, char* bytes, size_t capacity) {
    ScriptInput& input = *static_cast<ScriptInput*>(from);
    for (;;) {
        // A window close while the script is silent: the frame takes it, and the run ends there.
        if (!input.regular && !waitForScript(input)) {
            return 0;
        }
        ssize_t got = read(input.fd, bytes, capacity);
        if (got >= 0) {
            return got;
        }
        if (errno == EINTR) {
            stopIfAsked(); // a read cut short by SIGINT or SIGTERM ends the tool by it
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            input.regular = false; // a descriptor that does not block: wait on it instead
        } else {
            return -1;
        }
    }
}

} // namespace

std::string readToolOptions(int argc, char** argv, uint32_t accepted, ToolOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help") {
            options.help = true;
            return "";
        }
        uint32_t option = optionNamed(name, accepted);
        if (option == 0) {
            return "unknown option " + quoteText(name);
        }
        if ((options.given & option) != 0) {
            return name + " is given twice";
        }
        bool namesSeed = option == OPTION_SEED || option == OPTION_DAY;
        if (namesSeed && (options.given & (OPTION_SEED | OPTION_DAY)) != 0) {
            return "--day names the seed: --seed is not given with it";
        }
        options.given |= option;
        if (option == OPTION_STATS) {
            options.stats = true;
            continue;
        }
        if (i + 1 >= argc) {
            return name + " needs a value";
        }
        std::string problem = takeValue(option, argv[++i], options);
        if (!problem.empty()) {
            return problem;
        }
    }
    return "";
}

std::string missingOption(const ToolOptions& options, uint32_t required) {
    // --day gives the seed as --seed does.
    if ((options.given & OPTION_DAY) != 0) {
        required &= ~uint32_t{OPTION_SEED};
    }
    for (const OptionName& named : OPTION_NAMES) {
        if ((required & named.option) != 0 && (options.given & named.option) == 0) {
            return std::string(named.name) + " is missing";
        }
    }
    return "";
}

int usageError(const char* tool, const char* usage, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", tool, problem.c_str(), usage);
    return 2;
}

int optionsError(const char* tool, const char* usage, const std::string& problem,
                 const ToolOptions& options) {
    if (options.dayRefused) {
        std::fprintf(stderr, "%s: %s\n", tool, problem.c_str());
        return 2;
    }
    return usageError(tool, usage, problem);
}

std::string loadScript(const std::string& path, uint32_t closedAtStart, Script& script,
                       size_t mostEvents) {
    int fd = -1;
    std::string why = openScript(path, inputWasClosed(closedAtStart), fd);
    if (!why.empty()) {
        return why;
    }
    std::FILE* file = fd == STDIN_FILENO ? stdin : fdopen(fd, "r");
    if (file == nullptr) {
        int error = errno;
        close(fd);
        return "cannot read the script " + quoteText(path) + ": " + std::strerror(error);
    }
    std::string error;
    bool ok = readScript(file, script, error, mostEvents);
    if (file != stdin) {
        std::fclose(file);
    }
    return ok ? "" : quoteText(path) + ": " + error;
}

std::string openScriptInput(const char* tool, const std::string& path, uint32_t closedAtStart,
                            ScriptInput& input) {
    input.tool = tool;
    input.path = path;
    std::string why = openScript(path, inputWasClosed(closedAtStart), input.fd);
    if (!why.empty()) {
        return why;
    }
    struct stat status = {};
    input.regular = fstat(input.fd, &status) == 0 && S_ISREG(status.st_mode);
    startScript(input.reader, ScriptSource{readScriptInput, &input});
    // Read up to the first event before the game starts, so that a script wrong from its first
    // lines is refused before any frame.
    input.frame = 1;
    std::string error;
    return readScriptAhead(input.reader, error) || error.empty()
               ? ""
               : quoteText(input.path) + ": " + error;
}

bool playScriptInput(ScriptInput& input, int64_t frame, std::string& error) {
    input.frame = frame;
    if (playScriptFrame(input.reader, frame, error)) {
        return true;
    }
    error = quoteText(input.path) + ": " + error;
    return false;
}

void closeScriptInput(ScriptInput& input) {
    if (input.fd > STDIN_FILENO) {
        close(input.fd);
    }
    input.fd = -1;
}
