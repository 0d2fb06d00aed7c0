#!/usr/bin/python3
"""Long run in a real window: the game plays (left alone, it crashes and restarts over and
over) in an Xvfb of its own, and its resident memory after MINUTES minutes must be what it
was after the first.

usage: window_rss.py BUILD_DIR [MINUTES] [classic|compat]
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xgame import Game, XServer  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak import rss_kib  # noqa: E402

# Pages that SDL or X11 may touch late (a font cache, an input-method buffer) are not a leak;
# a leak grows on every game, and a few hundred games pass in ten minutes.
SLACK_KIB = 64


def main():
    build = os.path.abspath(sys.argv[1])
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    library = sys.argv[3] if len(sys.argv) > 3 else "classic"
    if minutes < 2:
        # The first reading is taken after a minute; a shorter run would compare it with itself.
        sys.exit("window_rss.py: MINUTES must be at least 2, not %g" % minutes)
    server = XServer()
    game = Game(server, [os.path.join(build, "gandrel")], build, library)
    try:
        time.sleep(60)
        first = rss_kib(game.process.pid)
        time.sleep(max(0, minutes * 60 - 60))
        last = rss_kib(game.process.pid)
        caption = game.caption()
        status = game.close()
    finally:
        game.kill()
        server.stop()
    print("window (%s): rss after a minute %d KiB, after %g minutes %d KiB; last caption %r; "
          "exit %d" % (library, first, minutes, last, caption, status))
    if status != 0 or last > first + SLACK_KIB:
        sys.exit(1)


if __name__ == "__main__":
    main()
