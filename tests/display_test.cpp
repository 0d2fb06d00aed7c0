// Xlib's error handlers as the game sets them: a refusal that says the game's window is gone
// ends the game with its one line, and every other refusal goes on to the video driver's.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include "platform/platform.h"

namespace {

using RequestFailedHandler = int (*)(void* display, void* error);
using SetRequestFailedHandler = RequestFailedHandler (*)(RequestFailedHandler handler);

// The start of Xlib's XErrorEvent.
struct RefusedRequest {
    int type;
    void* display;
    unsigned long resource;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};

// The refusals that reached the stand-in for the video driver's handler, by error code.
std::vector<int> passedOn;

// A stand-in for a driver's handler that lets an error through, as the classic library's does
// with those it expects of the video-mode and DGA extensions.
int letThrough(void* display, void* error) {
    (void)display;
    passedOn.push_back(static_cast<const RefusedRequest*>(error)->errorCode);
    return 0;
}

class XlibHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The game takes over the handlers only where the video driver has loaded Xlib.
        xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib == nullptr) {
            GTEST_SKIP() << "no Xlib here: " << dlerror();
        }
        setHandler = reinterpret_cast<SetRequestFailedHandler>(dlsym(xlib, "XSetErrorHandler"));
        ASSERT_NE(setHandler, nullptr);
        setHandler(letThrough); // the driver's, set when its display was opened
        watchDisplay();
        games = setHandler(letThrough);
        ASSERT_NE(games, letThrough) << "the game's handler is in place";
        passedOn.clear();
    }
    void TearDown() override {
        if (xlib != nullptr) {
            setHandler(nullptr); // Xlib's own again
            dlclose(xlib);
        }
    }

    void* xlib = nullptr;
    SetRequestFailedHandler setHandler = nullptr;
    RequestFailedHandler games = nullptr;
};

TEST_F(XlibHandlers, AWindowGoneEndsTheGameWithItsOneLine) {
    for (unsigned char code : {3 /* BadWindow */, 9 /* BadDrawable */}) {
        RefusedRequest error{0, nullptr, 0x400011, 42, code, 130, 3};
        EXPECT_EXIT(games(nullptr, &error), ::testing::ExitedWithCode(1),
                    "^gandrel: lost the connection to the display\n$")
            << int{code};
    }
}

TEST_F(XlibHandlers, OtherRefusalsGoOnToTheDriversHandlerAndTheGameGoesOn) {
    for (unsigned char code : {2 /* BadValue */, 8 /* BadMatch */, 10 /* BadAccess */}) {
        RefusedRequest error{0, nullptr, 0x400011, 42, code, 18, 0};
        EXPECT_EQ(games(nullptr, &error), 0) << int{code};
    }
    EXPECT_EQ(passedOn, (std::vector<int>{2, 8, 10}));
}

} // namespace
