// The video driver the game asks SDL for, from the environment: shared by the game and the
// launcher's probe, so that the probe asks about the very display the game will open.
#pragma once

#include <cstdlib>

// Whether an environment variable is unset or empty: an empty one names nothing.
inline bool environmentUnset(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || value[0] == '\0';
}

// The driver to name in SDL_VIDEODRIVER, or nullptr where the player named one there: Wayland
// where only WAYLAND_DISPLAY is set, else X11.
inline const char* videoDriverToAsk() {
    if (!environmentUnset("SDL_VIDEODRIVER")) {
        return nullptr;
    }
    bool waylandOnly = environmentUnset("DISPLAY") && !environmentUnset("WAYLAND_DISPLAY");
    return waylandOnly ? "wayland" : "x11";
}
