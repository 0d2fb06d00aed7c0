// gandrel-shm-put: the yardstick for a scaled window: an ideal program that puts a picture of
// the game's size, scaled by a whole number in the simplest way, into a plain X window through
// a shared-memory image, on an ideal schedule of one every 16 ms. Figures only, one
// "name: value" a line, as gandrel-bench prints them.
//
//   gandrel-shm-put SCALE SECONDS    in the X server that DISPLAY names
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "measure.h"
#include "platform/platform.h"

namespace {

constexpr int32_t PICTURE_W = 320;
constexpr int32_t PICTURE_H = 240;
constexpr int64_t FRAME_PERIOD_NS = 16000000;

// Each pixel of the picture copied `scale` times across, each row `scale` times down.
void scaleInto(const std::vector<uint32_t>& picture, XImage* image, int32_t scale) {
    for (int32_t y = 0; y < PICTURE_H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image->data + y * scale * image->bytes_per_line);
        for (int32_t x = 0; x < PICTURE_W; ++x) {
            for (int32_t k = 0; k < scale; ++k) {
                row[x * scale + k] = picture[y * PICTURE_W + x];
            }
        }
        for (int32_t k = 1; k < scale; ++k) {
            std::memcpy(image->data + (y * scale + k) * image->bytes_per_line, row,
                        sizeof(uint32_t) * PICTURE_W * scale);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    prepareProcess();
    int32_t scale = argc == 3 ? std::atoi(argv[1]) : 0;
    int32_t seconds = argc == 3 ? std::atoi(argv[2]) : 0;
    if (scale < 1 || scale > 16 || seconds < 1) {
        std::fprintf(stderr, "usage: gandrel-shm-put SCALE SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "gandrel-shm-put: no X server with shared memory in DISPLAY\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    int32_t width = PICTURE_W * scale;
    int32_t height = PICTURE_H * scale;
    Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
    XMapWindow(display, window);
    XShmSegmentInfo segment{};
    XImage* image =
        XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                        ZPixmap, nullptr, &segment, width, height);
    // The picture is written 32 bits a pixel, as the game's scaled window is.
    if (image == nullptr || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "gandrel-shm-put: the X server's screen is not 32 bits a pixel\n");
        return 1;
    }
    segment.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * height, IPC_CREAT | 0600);
    void* shared =
        segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(segment.shmid, nullptr, 0);
    if (shared == reinterpret_cast<void*>(-1)) {
        std::fprintf(stderr, "gandrel-shm-put: no shared memory: %s\n", std::strerror(errno));
        return 1;
    }
    segment.shmaddr = image->data = static_cast<char*>(shared);
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    GC context = XCreateGC(display, window, 0, nullptr);

    // A picture that changes every frame, as the game's does.
    std::vector<uint32_t> picture(PICTURE_W * PICTURE_H);
    int64_t cpuStart = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    int64_t start = monotonicNow();
    int64_t due = start;
    int32_t frames = 0;
    for (; due < start + int64_t{seconds} * 1000000000; due += FRAME_PERIOD_NS) {
        for (size_t i = 0; i < picture.size(); ++i) {
            picture[i] = static_cast<uint32_t>(0xFFFFFF ^ (i + static_cast<size_t>(frames)));
        }
        scaleInto(picture, image, scale);
        XShmPutImage(display, window, context, image, 0, 0, 0, 0, width, height, False);
        XSync(display, False);
        frames += 1;
        sleepUntil(due + FRAME_PERIOD_NS);
    }
    double wall = static_cast<double>(monotonicNow() - start);
    std::printf("cpu_percent: %.2f\n",
                100.0 * static_cast<double>(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) /
                    wall);
    std::printf("frames_in_%ds: %d\n", seconds, frames);
    XShmDetach(display, &segment);
    shmdt(segment.shmaddr);
    XCloseDisplay(display);
    return 0;
}
