// The program's entry point: hands the command line to the game and returns its status.
#include <SDL.h>

#include "game/game.h"

int main(int argc, char** argv) {
    return runGame(argc, argv);
}
