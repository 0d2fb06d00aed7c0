// The desktop's wake-up of the waits between frames, and the tools' stop, on a POSIX pipe.
#include "platform/desktop/wake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"

namespace {

// Both ends, non-blocking: a full pipe already holds a wake-up, and an empty one reads nothing.
volatile std::sig_atomic_t readEnd = -1;
volatile std::sig_atomic_t writeEnd = -1;
// Set for good by noteStop.
volatile std::sig_atomic_t stopNoted = 0;

} // namespace

void openWakePipe() {
    if (readEnd < 0) {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            return; // the waits then end at most a frame late, as the check before each shows
        }
        readEnd = ends[0];
        writeEnd = ends[1];
    }
    emptyWakePipe();
}

void wakeWaits() {
    int end = writeEnd;
    if (end >= 0) {
        char byte = 1;
        // Called from signal handlers: the code they interrupt may be about to read errno.
        int saved = errno;
        // Nothing to do if it fails: a full pipe already wakes the wait.
        ssize_t written = write(end, &byte, 1);
        (void)written;
        errno = saved;
    }
}

int wakeDescriptor() {
    return readEnd;
}

void emptyWakePipe() {
    char bytes[64];
    while (readEnd >= 0 && read(readEnd, bytes, sizeof bytes) > 0) {
    }
}

bool stopWasNoted() {
    return stopNoted != 0;
}

void noteStop() {
    stopNoted = 1;
    wakeWaits();
}
