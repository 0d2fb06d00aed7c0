// The process as prepareProcess leaves it: each standard descriptor it found closed open on
// /dev/null, before anything else can take its number, and a write to a reader that has gone
// an error rather than the end of the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

bool isDevNull(int fd) {
    struct stat seen {};
    struct stat null {};
    return fstat(fd, &seen) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(seen.st_mode) &&
           seen.st_rdev == null.st_rdev;
}

// In a child with the descriptors of `closed` (bit n for descriptor n) closed first: what
// prepareProcess returned, what each standard descriptor is after it, the number the next file
// opened takes, and what SIGPIPE does, in one line.
std::string preparedWith(uint32_t closed) {
    int ends[2];
    if (pipe(ends) != 0) {
        return "no pipe";
    }
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        // The descriptors left open become the pipe's end, so that none is /dev/null already.
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            if ((closed & (1u << fd)) != 0) {
                close(fd);
            } else {
                dup2(ends[1], fd);
            }
        }
        // Only fixed buffers here: the parent may have had other threads.
        uint32_t found = prepareProcess();
        char seen[256];
        size_t length = static_cast<size_t>(
            std::snprintf(seen, sizeof seen, "found %u;", static_cast<unsigned>(found)));
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
            bool open = fcntl(fd, F_GETFD) != -1;
            const char* what = open ? isDevNull(fd) ? "null" : "open" : "closed";
            length += static_cast<size_t>(
                std::snprintf(seen + length, sizeof seen - length, " %d %s", fd, what));
        }
        int next = open("/dev/zero", O_RDONLY);
        struct sigaction pipeAction {};
        sigaction(SIGPIPE, nullptr, &pipeAction);
        length += static_cast<size_t>(
            std::snprintf(seen + length, sizeof seen - length, "; next %s; SIGPIPE %s",
                          next > STDERR_FILENO ? "above 2" : "2 or below",
                          pipeAction.sa_handler == SIG_IGN ? "ignored" : "not ignored"));
        ssize_t written = write(ends[1], seen, length);
        _exit(written == static_cast<ssize_t>(length) ? 0 : 1);
    }
    close(ends[1]);
    std::string seen;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return "the child failed: " + seen;
    }
    return seen;
}

TEST(Process, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    struct Case {
        const char* name;
        uint32_t closed;
        std::string seen;
    };
    const std::string ignored = "; next above 2; SIGPIPE ignored";
    const Case cases[] = {
        {"none closed", 0, "found 0; 0 open 1 open 2 open" + ignored},
        {"standard input", 1u << 0, "found 1; 0 null 1 open 2 open" + ignored},
        {"standard output", 1u << 1, "found 2; 0 open 1 null 2 open" + ignored},
        {"standard error", 1u << 2, "found 4; 0 open 1 open 2 null" + ignored},
        {"output and error", 6, "found 6; 0 open 1 null 2 null" + ignored},
        {"all three", 7, "found 7; 0 null 1 null 2 null" + ignored},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preparedWith(c.closed), c.seen) << c.name;
    }
}

} // namespace
