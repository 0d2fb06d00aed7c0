// The tools' standard output: one line and a non-zero status when it cannot be written.
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "signals.h"

namespace {

[[noreturn]] void stopWriting(const char* tool, int error) {
    // A write cut short by SIGINT or SIGTERM ends the tool by that signal.
    stopIfAsked();
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", tool, std::strerror(error));
    // Deliberate: at once, as nothing more can be said; exit() would only try the same
    // write again while flushing.
    std::_Exit(1);
}

} // namespace

void stopIfOutputClosed(const char* tool, uint32_t closedAtStart) {
    if ((closedAtStart & (uint32_t{1} << STDOUT_FILENO)) != 0) {
        std::fprintf(stderr, "%s: standard output is closed: there is nowhere to write\n", tool);
        std::_Exit(2);
    }
}

void stopIfOutputFailed(const char* tool) {
    // errno still says why the write failed, as this comes straight after the writes.
    int error = errno;
    if (std::ferror(stdout) != 0) {
        stopWriting(tool, error != 0 ? error : EIO);
    }
}

void finishOutput(const char* tool) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        stopWriting(tool, errno != 0 ? errno : EIO);
    }
}
