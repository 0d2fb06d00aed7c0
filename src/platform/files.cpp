// Opening a regular file without blocking, with POSIX calls: the same on both sides, as the
// browser build's file system takes the same calls.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What fstat says a path is, when it is not a regular file.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "something else";
}

} // namespace

RegularFile openRegularFile(const char* path) {
    RegularFile file{FILE_OPEN, -1, 0, 0, nullptr};
    // Non-blocking, so that a FIFO with no writer or a device cannot hold the caller in open().
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.problem = FILE_NOT_OPENED;
        file.error = errno;
        return file;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        file.problem = FILE_NOT_EXAMINED;
        file.error = errno;
        close(fd);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.problem = FILE_NOT_REGULAR;
        file.kind = kindOf(info.st_mode);
        close(fd);
        return file;
    }
    file.fd = fd;
    file.size = info.st_size;
    return file;
}
