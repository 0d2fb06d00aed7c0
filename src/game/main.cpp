// The program's entry point: hands the command line to the game and returns its status.
#include <SDL.h>

#include "game/game.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    prepareProcess();
    return runGame(argc, argv);
}
