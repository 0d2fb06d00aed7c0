// The player's controls and movement rules. No drawing here; the caption goes through render.
#include "player/player.h"
