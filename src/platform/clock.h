// The operating system's clock and sleep, for frame pacing: the only time calls besides SDL's.
#pragma once

#include <cstdint>

// Nanoseconds on the monotonic clock, which never jumps with the wall clock.
int64_t monotonicNow();
// Sleeps until the monotonic clock reads `deadline`; returns at once if it already has.
void sleepUntil(int64_t deadline);
