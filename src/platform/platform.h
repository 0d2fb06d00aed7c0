// The display the game's window lives on: which SDL video driver to ask for, and what to do
// when the display goes away. The browser build has its own, empty, version of these.
#pragma once

#include <SDL.h>

// Picks SDL's video driver before SDL starts, when the environment leaves it to chance.
void chooseVideoDriver();
// From now on, a lost display ends the game at once: one line on standard error, status 1.
void watchDisplay();
// Has SDL hand every event to `filter` as it makes it, ahead of its queue; an event the filter
// answers 0 to is not queued.
using EventFilter = int (*)(const SDL_Event* event);
void filterEvents(EventFilter filter);
