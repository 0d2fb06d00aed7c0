// The desktop's process set up before anything else runs, on POSIX descriptor and signal calls.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

uint32_t prepareProcess() {
    // Deliberate: a standard descriptor left closed (`2>&-`, as some launchers start programs)
    // is opened on /dev/null. Otherwise the next file or connection opened would take its
    // number: the X connection would be descriptor 2, and a line meant for standard error would
    // go into the X protocol and stop the game's window for good.
    uint32_t closed = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        closed |= uint32_t{1} << fd;
        // The lowest free number is this one, as the lower ones are open by now.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    // Deliberate: a write whose reader has gone fails with EPIPE instead. Left to SIGPIPE, a
    // start-up failure printed into a closed pipe would end with status 141 in place of its
    // own, a tool writing into `| head` would die without a word, and the game would end
    // silently before Xlib could report a lost display.
    std::signal(SIGPIPE, SIG_IGN);
    return closed;
}
