#!/usr/bin/python3
"""Benchmarks of the player's time on the desktop, in a real window under Xvfb, printed (figures,
never a pass or a fail), on the classic SDL 1.2 library and on the compatibility layer, both as
the installed command has it draw without a graphics card and left to its own defaults:

  skip   the time from an arrow pressed in a game over (past its 32nd frame) to the caption
         "score: 0", five times, and a closing left alone once
  pause  a focus loss of 5 s in play: the frames shown meanwhile (its flips, counted by
         tests/flip_count.cpp), the processor time and wake-ups, whether the game lived through
         it, the frames in the second after it went on, and its exit status

usage: GANDREL_BUILD_DIR=build /usr/bin/python3 tests/e2e/player_time_bench.py [skip|pause]...
"""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xgame import (  # noqa: E402
    BUILD,
    GAME,
    PAUSED,
    Elsewhere,
    Game,
    Hover,
    ProcessorUse,
    library_environment,
    server,
    stop_server,
)

GAME_OVER = "game over! your score: 1"  # the first crash of a game left alone
FLIP_COUNT_LIB = os.path.join(BUILD, "tests", "libflip_count.so")
# The installed command's way of drawing on the layer without a graphics card.
SOFTWARE = {"SDL12COMPAT_OPENGL_SCALING": "0", "SDL_RENDER_DRIVER": "software",
            "SDL_FRAMEBUFFER_ACCELERATION": "0", "SDL12COMPAT_SYNC_TO_VBLANK": "0",
            "SDL12COMPAT_SCALE_METHOD": "nearest"}
SETTINGS = [("classic", "classic", {}),
            ("compat, as installed", "compat", SOFTWARE),
            ("compat, its defaults", "compat", {})]


class Counted:
    """The game with its flips counted into a file of its own."""

    def __init__(self, library, extra):
        folder = tempfile.mkdtemp(prefix="gandrel-flips-")
        self.count_file = os.path.join(folder, "flips")
        preload = FLIP_COUNT_LIB + " " + library_environment(library)["LD_PRELOAD"]
        env = dict(extra, LD_PRELOAD=preload, GANDREL_FLIP_COUNT=self.count_file)
        self.game = Game(server(), [GAME], BUILD, library, env)
        self.game.focus()

    def flips(self):
        with open(self.count_file) as file:
            return int(file.read().split()[0])

    def close(self):
        status = self.game.close()
        os.unlink(self.count_file)
        os.rmdir(os.path.dirname(self.count_file))
        return status


def closely(game, caption, timeout=60):
    deadline = time.monotonic() + timeout
    while game.caption() != caption and time.monotonic() < deadline:
        time.sleep(0.001)
    return time.monotonic()


def skip(library, extra):
    times = []
    for _ in range(5):
        counted = Counted(library, extra)
        game = counted.game
        game.wait_caption(GAME_OVER, 60)
        time.sleep(0.7)  # past the closing's 32nd frame, 0.5 s in
        game.key_down("Right")
        pressed = time.monotonic()
        times.append(closely(game, "score: 0") - pressed)
        game.key_up("Right")
        counted.close()
    counted = Counted(library, extra)
    counted.game.wait_caption("score: 1", 60)
    crashed = closely(counted.game, GAME_OVER)
    alone = closely(counted.game, "score: 0") - crashed
    counted.close()
    return "press to \"score: 0\": median %.3f s, max %.3f s; left alone %.2f s" % (
        statistics.median(times), max(times), alone)


def pause(library, extra):
    counted = Counted(library, extra)
    game = counted.game
    game.wait_caption("score: 0", 60)
    hover = Hover(game)
    hover.until("score: 1")
    other = Elsewhere(game)
    other.take_focus()
    game.wait_caption(PAUSED)
    before, use = counted.flips(), ProcessorUse(game.process.pid)
    time.sleep(5)
    during = counted.flips() - before
    seconds, wakeups = use.since()
    lived = game.process.poll() is None
    game.focus()
    hover.let_go()
    game.key_down("Up")
    hover.holding = True
    game.wait_caption("score: 1")
    other.destroy()
    after = counted.flips()
    time.sleep(1)
    after = counted.flips() - after
    hover.let_go()
    status = counted.close()
    return ("5 s away: %d frames, %.2f s of the processor, %d wake-ups, %s; then %d frames in "
            "1 s; exit status %d" % (during, seconds, wakeups, "lived" if lived else "ENDED",
                                     after, status))


def main(names):
    for name in names or ["skip", "pause"]:
        for label, library, extra in SETTINGS:
            print("%-6s %-21s %s" % (name, label, {"skip": skip, "pause": pause}[name](library,
                                                                                  extra)))
            sys.stdout.flush()
    stop_server()


if __name__ == "__main__":
    main(sys.argv[1:])
