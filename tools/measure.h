// The tools' own measurements: CPU time and the figures the kernel keeps of a process.
#pragma once

#include <ctime>

#include <cstdint>

// Nanoseconds on one of the CPU-time clocks: this thread's, or the whole process's.
int64_t cpuNanoseconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID);
// A number from a /proc status file: the field `name` (with its colon), or 0.
long statusField(const char* path, const char* name);
