// The browser's display: a canvas that cannot go away, on the one video driver the page has.
#include "platform/platform.h"

void chooseVideoDriver() {}

// The browser's SDL starts no thread of its own.
void stopUnusedSubsystems() {}

void watchDisplay() {}
