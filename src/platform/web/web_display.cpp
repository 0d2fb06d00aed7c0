// The browser's display: a canvas that cannot go away, on the one video driver the page has.
#include "platform/platform.h"

void chooseVideoDriver() {}

void watchDisplay() {}

// The page has no window close to lose, and the browser's event queue has no fixed size.
void filterEvents(EventFilter filter) {
    (void)filter;
}
