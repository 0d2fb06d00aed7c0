// The tools' own measurements, on POSIX clocks and the kernel's /proc status files.
#include "measure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Takes readings as plain numbers: a clock as one count of nanoseconds, and a field from a text
// file of named lines.
int64_t cpuNanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

long statusField(const char* path, const char* name) {
    std::FILE* status = std::fopen(path, "r");
    char line[256];
    size_t length = std::strlen(name);
    long value = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, name, length) == 0) {
            // strtol skips the blanks before the number and stops at any unit after it. The last
            // matching line wins; without one, or without the file, the result is 0.
            value = std::strtol(line + length, nullptr, 10);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return value;
}
