// The desktop's monotonic clock behind frame pacing, and the benchmarks' absolute sleeps, on POSIX
// clock calls.
#include "platform/platform.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t NANOS_PER_SECOND = 1000000000;

} // namespace

int64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * NANOS_PER_SECOND + now.tv_nsec;
}

void sleepUntil(int64_t deadline) {
    if (deadline <= 0) {
        return;
    }
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline / NANOS_PER_SECOND);
    until.tv_nsec = static_cast<long>(deadline % NANOS_PER_SECOND);
    // An absolute deadline: a signal that cuts the sleep short just sleeps again to the same
    // moment, and a late wake-up never pushes the next one later.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
