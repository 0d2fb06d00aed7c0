// gandrel-probe: asks SDL 2, the compatibility layer's own library, what the installed command
// needs to know before it starts the game on that layer: whether the layer can open a window
// on this display at all, the window scale that fits every monitor, and which way of scaling
// suits the machine. Prints its answer in lines of "NAME VALUE" for the command to read.
//
//   scale N            the largest whole scale that fits (see chooseScale)
//   scaling opengl     OpenGL is in hardware: the layer's own OpenGL scaling is the cheap way
//   scaling software   it is not: SDL 2's software renderer into a plain X image
//   visual ID          (software, X11) an X visual whose pixels are the renderer's own, so
//                      that the picture is scaled with no conversion of each pixel
//   classic REASON     the layer cannot draw here (exit status 3): the classic library should
//
// SDL 2 is loaded at run time, as the layer loads it, so that the game needs no SDL 2 to build
// or to run without the layer. Exit status 0 with an answer, 3 for the classic library, 1 when
// SDL 2 cannot be had or cannot open the display (with SDL's reason on standard error).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "launch/scale.h"
#include "platform/desktop/driver_choice.h"

namespace {

// The little of SDL 2's interface the probe uses, as SDL 2 declares it.
constexpr uint32_t SDL2_INIT_VIDEO = 0x00000020;
constexpr uint32_t SDL2_WINDOW_OPENGL = 0x00000002;
constexpr uint32_t SDL2_WINDOW_HIDDEN = 0x00000008;
struct Sdl2Rect {
    int x;
    int y;
    int w;
    int h;
};
struct Sdl2DisplayMode {
    uint32_t format;
    int w;
    int h;
    int refreshRate;
    void* driverData;
};
int pixelBits(uint32_t format) {
    return static_cast<int>((format >> 8) & 0xFF);
}

struct Sdl2 {
    int (*init)(uint32_t flags);
    void (*quit)();
    const char* (*getError)();
    const char* (*currentVideoDriver)();
    int (*numVideoDisplays)();
    int (*displayBounds)(int index, Sdl2Rect* rect);
    int (*displayUsableBounds)(int index, Sdl2Rect* rect);
    int (*desktopDisplayMode)(int index, Sdl2DisplayMode* mode);
    void* (*createWindow)(const char* title, int x, int y, int w, int h, uint32_t flags);
    void (*destroyWindow)(void* window);
    void* (*createRenderer)(void* window, int index, uint32_t flags);
    void (*destroyRenderer)(void* renderer);
    void* (*glCreateContext)(void* window);
    void (*glDeleteContext)(void* context);
    void* (*glGetProcAddress)(const char* name);
};

template <typename Function> bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool loadSdl2(Sdl2& sdl) {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    return find(library, "SDL_Init", sdl.init) && find(library, "SDL_Quit", sdl.quit) &&
           find(library, "SDL_GetError", sdl.getError) &&
           find(library, "SDL_GetCurrentVideoDriver", sdl.currentVideoDriver) &&
           find(library, "SDL_GetNumVideoDisplays", sdl.numVideoDisplays) &&
           find(library, "SDL_GetDisplayBounds", sdl.displayBounds) &&
           find(library, "SDL_GetDisplayUsableBounds", sdl.displayUsableBounds) &&
           find(library, "SDL_GetDesktopDisplayMode", sdl.desktopDisplayMode) &&
           find(library, "SDL_CreateWindow", sdl.createWindow) &&
           find(library, "SDL_DestroyWindow", sdl.destroyWindow) &&
           find(library, "SDL_CreateRenderer", sdl.createRenderer) &&
           find(library, "SDL_DestroyRenderer", sdl.destroyRenderer) &&
           find(library, "SDL_GL_CreateContext", sdl.glCreateContext) &&
           find(library, "SDL_GL_DeleteContext", sdl.glDeleteContext) &&
           find(library, "SDL_GL_GetProcAddress", sdl.glGetProcAddress);
}

// The little of Xlib's interface the probe uses, the display left opaque.
using XDisplay = void;
using XWindow = unsigned long;
using XAtom = unsigned long;
struct XVisualInfo {
    void* visual;
    unsigned long visualId;
    int screen;
    int depth;
    int visualClass;
    unsigned long redMask;
    unsigned long greenMask;
    unsigned long blueMask;
    int colormapSize;
    int bitsPerRgb;
};
constexpr XAtom X_CARDINAL = 6;
constexpr int X_TRUE_COLOR = 4;

struct Xlib {
    XDisplay* (*openDisplay)(const char* name);
    int (*closeDisplay)(XDisplay* display);
    XWindow (*defaultRootWindow)(XDisplay* display);
    int (*defaultScreen)(XDisplay* display);
    int (*defaultDepth)(XDisplay* display, int screen);
    XAtom (*internAtom)(XDisplay* display, const char* name, int onlyIfExists);
    int (*getWindowProperty)(XDisplay* display, XWindow window, XAtom property, long offset,
                             long length, int remove, XAtom wanted, XAtom* type, int* format,
                             unsigned long* items, unsigned long* left, unsigned char** data);
    int (*matchVisualInfo)(XDisplay* display, int screen, int depth, int visualClass,
                           XVisualInfo* info);
    int (*free)(void* data);
};

bool loadXlib(Xlib& x) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    return find(library, "XOpenDisplay", x.openDisplay) &&
           find(library, "XCloseDisplay", x.closeDisplay) &&
           find(library, "XDefaultRootWindow", x.defaultRootWindow) &&
           find(library, "XDefaultScreen", x.defaultScreen) &&
           find(library, "XDefaultDepth", x.defaultDepth) &&
           find(library, "XInternAtom", x.internAtom) &&
           find(library, "XGetWindowProperty", x.getWindowProperty) &&
           find(library, "XMatchVisualInfo", x.matchVisualInfo) && find(library, "XFree", x.free);
}

// The 32-bit cardinals of a property of the root window, into `values`; how many there were.
int32_t rootCardinals(Xlib& x, XDisplay* display, const char* name, long* values, int32_t most) {
    XAtom atom = x.internAtom(display, name, 1);
    if (atom == 0) {
        return 0;
    }
    XAtom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    int status = x.getWindowProperty(display, x.defaultRootWindow(display), atom, 0, most, 0,
                                     X_CARDINAL, &type, &format, &items, &left, &data);
    int32_t count = 0;
    // Xlib hands 32-bit items out as longs.
    if (status == 0 && data != nullptr && type == X_CARDINAL && format == 32) {
        count = static_cast<int32_t>(items < static_cast<unsigned long>(most) ? items : most);
        std::memcpy(values, data, sizeof(long) * static_cast<size_t>(count));
    }
    if (data != nullptr) {
        x.free(data);
    }
    return count;
}

int32_t clampToInt32(long value) {
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// What only the X server tells: the work area of each desktop and the desktop in view, which
// SDL 2 reads only for the first desktop; the screen's depth, which SDL 2 has no format for
// below 15 bits; and a TrueColor visual of 32 bits, whose pixels are those SDL 2's software
// renderer draws, or 0.
unsigned long readX11(ScreenFacts& facts) {
    Xlib x{};
    if (!loadXlib(x)) {
        return 0;
    }
    XDisplay* display = x.openDisplay(nullptr);
    if (display == nullptr) {
        return 0;
    }
    long areas[MAX_DESKTOPS * 4] = {};
    int32_t values = rootCardinals(x, display, "_NET_WORKAREA", areas, MAX_DESKTOPS * 4);
    facts.workAreaCount = values / 4;
    for (int32_t i = 0; i < facts.workAreaCount; ++i) {
        facts.workAreas[i] = Area{clampToInt32(areas[4 * i]), clampToInt32(areas[4 * i + 1]),
                                  clampToInt32(areas[4 * i + 2]), clampToInt32(areas[4 * i + 3])};
    }
    long desktop = 0;
    facts.currentDesktop =
        rootCardinals(x, display, "_NET_CURRENT_DESKTOP", &desktop, 1) == 1 ? desktop : -1;
    int screen = x.defaultScreen(display);
    facts.depth = x.defaultDepth(display, screen);
    XVisualInfo visual{};
    unsigned long id = 0;
    if (x.matchVisualInfo(display, screen, 32, X_TRUE_COLOR, &visual) != 0 &&
        visual.redMask == 0xFF0000 && visual.greenMask == 0xFF00 && visual.blueMask == 0xFF) {
        id = visual.visualId;
    }
    x.closeDisplay(display);
    return id;
}

// Renderers of OpenGL that run on the processor, by the names Mesa and others give them.
bool softwareOpenGl(const char* renderer) {
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"}) {
        if (std::strstr(renderer, name) != nullptr) {
            return true;
        }
    }
    return false;
}

// Whether a hidden window can have OpenGL drawn by a graphics card.
bool hardwareOpenGl(Sdl2& sdl) {
    void* window = sdl.createWindow("gandrel-probe", 0, 0, GAME_WINDOW_W, GAME_WINDOW_H,
                                    SDL2_WINDOW_HIDDEN | SDL2_WINDOW_OPENGL);
    if (window == nullptr) {
        return false;
    }
    bool hardware = false;
    void* context = sdl.glCreateContext(window);
    if (context != nullptr) {
        constexpr unsigned GL_RENDERER = 0x1F01;
        auto getString =
            reinterpret_cast<const char* (*)(unsigned)>(sdl.glGetProcAddress("glGetString"));
        const char* renderer = getString != nullptr ? getString(GL_RENDERER) : nullptr;
        hardware = renderer != nullptr && !softwareOpenGl(renderer);
        sdl.glDeleteContext(context);
    }
    sdl.destroyWindow(window);
    return hardware;
}

// Opens a hidden window with the renderer the layer will ask for, as the layer asks for it;
// false, with SDL's reason, when it cannot.
bool layerCanDraw(Sdl2& sdl) {
    void* window =
        sdl.createWindow("gandrel-probe", 0, 0, GAME_WINDOW_W, GAME_WINDOW_H, SDL2_WINDOW_HIDDEN);
    if (window == nullptr) {
        return false;
    }
    void* renderer = sdl.createRenderer(window, -1, 0);
    if (renderer != nullptr) {
        sdl.destroyRenderer(renderer);
    }
    sdl.destroyWindow(window);
    return renderer != nullptr;
}

} // namespace

int main() {
    // The display the game will ask for: as the game chooses it (chooseVideoDriver), a driver
    // the player names first.
    const char* driver = videoDriverToAsk();
    if (driver != nullptr) {
        setenv("SDL_VIDEODRIVER", driver, 1);
    }
    Sdl2 sdl{};
    if (!loadSdl2(sdl)) {
        std::fprintf(stderr, "gandrel-probe: cannot load SDL 2: %s\n", dlerror());
        return 1;
    }
    if (sdl.init(SDL2_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "gandrel-probe: %s\n", sdl.getError());
        return 1;
    }
    ScreenFacts facts{};
    facts.currentDesktop = -1;
    facts.depth = 32;
    int displays = sdl.numVideoDisplays();
    for (int i = 0; i < displays && facts.displayCount < MAX_DISPLAYS; ++i) {
        Sdl2Rect bounds{};
        Sdl2Rect usable{};
        Sdl2DisplayMode mode{};
        if (sdl.displayBounds(i, &bounds) != 0) {
            continue;
        }
        if (sdl.displayUsableBounds(i, &usable) != 0) {
            usable = bounds;
        }
        // A format SDL 2 does not know (0 bits) is one it cannot draw in either.
        if (sdl.desktopDisplayMode(i, &mode) == 0 && pixelBits(mode.format) < facts.depth) {
            facts.depth = pixelBits(mode.format);
        }
        facts.displays[facts.displayCount] = Area{bounds.x, bounds.y, bounds.w, bounds.h};
        facts.usable[facts.displayCount] = Area{usable.x, usable.y, usable.w, usable.h};
        facts.displayCount += 1;
    }
    bool onX11 = std::strcmp(sdl.currentVideoDriver(), "x11") == 0;
    unsigned long visual = onX11 ? readX11(facts) : 0;

    if (facts.depth < MIN_LAYER_DEPTH) {
        std::printf("classic the screen has %d bits a pixel, and SDL 2 draws on %d or more\n",
                    facts.depth, MIN_LAYER_DEPTH);
        sdl.quit();
        return 3;
    }
    bool opengl = hardwareOpenGl(sdl);
    // Without OpenGL in hardware, the command has the layer draw through SDL 2's software
    // renderer into a plain X image; the probe opens the window as the layer will then.
    if (!opengl && onX11) {
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    }
    if (!opengl && !layerCanDraw(sdl)) {
        std::printf("classic SDL 2 cannot draw a window here: %s\n", sdl.getError());
        sdl.quit();
        return 3;
    }
    std::printf("scale %d\n", chooseScale(facts));
    std::printf("scaling %s\n", opengl ? "opengl" : "software");
    if (!opengl && visual != 0) {
        std::printf("visual 0x%lx\n", visual);
    }
    sdl.quit();
    return 0;
}
