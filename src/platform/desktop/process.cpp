// The desktop's process set up before anything else runs, on POSIX signal calls.
#include "platform/platform.h"

#include <csignal>

void prepareProcess() {
    // Deliberate: a write whose reader has gone fails with EPIPE instead. Left to SIGPIPE, a
    // start-up failure printed into a closed pipe would end with status 141 in place of its
    // own, a tool writing into `| head` would die without a word, and the game would end
    // silently before Xlib could report a lost display.
    std::signal(SIGPIPE, SIG_IGN);
}
