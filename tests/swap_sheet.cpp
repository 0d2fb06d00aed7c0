// Test seam, preloaded into the game: right after the first open of a file named sprites.bmp,
// the file that GANDREL_SWAP_SHEET names is renamed over it, as a file swapped by someone else
// between two opens of the sheet would be. Whatever opens the sheet again gets the other file.
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool swapped = false;

bool isSheet(const char* path) {
    if (path == nullptr) {
        return false;
    }
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash == nullptr ? path : slash + 1, "sprites.bmp") == 0;
}

// Called after every open, with what it opened: the first opening of the sheet swaps it.
void swapAfterOpening(const char* path) {
    if (swapped || !isSheet(path)) {
        return;
    }
    swapped = true;
    const char* other = std::getenv("GANDREL_SWAP_SHEET");
    if (other != nullptr && std::rename(other, path) != 0) {
        std::perror("swap_sheet: rename");
    }
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// open's mode is read only when it creates a file; passing it on always is harmless.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    int fd = next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
    swapAfterOpening(path);
    return fd;
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    int fd = next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
    swapAfterOpening(path);
    return fd;
}

FILE* fopen(const char* path, const char* how) {
    FILE* file = next<FILE* (*)(const char*, const char*)>("fopen")(path, how);
    swapAfterOpening(path);
    return file;
}

FILE* fopen64(const char* path, const char* how) {
    FILE* file = next<FILE* (*)(const char*, const char*)>("fopen64")(path, how);
    swapAfterOpening(path);
    return file;
}

} // extern "C"
