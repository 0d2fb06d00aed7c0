// The tools' end on SIGINT and SIGTERM, on POSIX signal calls: noted by a handler, acted on by
// the tool's own loop.
#include "signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM};

// The signal that asked the tool to stop, or 0.
volatile std::sig_atomic_t stopSignal = 0;

void stopOnSignal(int signal) {
    stopSignal = signal;
    // A wait between frames, or for a script, ends at once for the tool to hear it.
    noteStop();
}

} // namespace

void catchStopSignals() {
    for (int signal : STOP_SIGNALS) {
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction noted = {};
        noted.sa_handler = stopOnSignal;
        sigemptyset(&noted.sa_mask);
        noted.sa_flags = 0; // no SA_RESTART: a blocked read or write returns, and is checked
        sigaction(signal, &noted, nullptr);
    }
}

bool stopAsked() {
    return stopSignal != 0;
}

const char* stopSignalName() {
    return stopSignal == SIGINT ? "SIGINT" : stopSignal == SIGTERM ? "SIGTERM" : "";
}

void stopIfAsked() {
    int signal = stopSignal;
    if (signal == 0) {
        return;
    }
    for (int each : STOP_SIGNALS) {
        std::signal(each, SIG_DFL);
    }
    std::fflush(stdout);
    std::raise(signal);
    std::_Exit(128 + signal); // only if the signal's default action did not end the process
}
