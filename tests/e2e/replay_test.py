#!/usr/bin/python3
"""The replay tool end to end: a golden replay's script played in a real window of an X server
of the tests' own, on the SDL 1.2 library GANDREL_SDL names, while real keys are pressed.

Time is only bounded from below: a frame's caption can come no sooner than the game's pace
allows, however late a busy machine makes it.
"""
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from outcome import main  # noqa: E402
from xgame import BUILD, LIBRARY, PAUSED, Elsewhere, Game, server, stop_server  # noqa: E402
from Xlib import error  # noqa: E402

REPLAY = os.path.join(BUILD, "gandrel-replay")
GOLDEN = os.path.join(os.path.dirname(HERE), "golden")
FRAME_SECONDS = 0.016
POLL_SECONDS = 0.05

tearDownModule = stop_server


def golden(name):
    """A golden replay's script, its trace options and the captions its trace shows, as
    (frame, caption) for each change, the start-up's as frame 0."""
    script = os.path.join(GOLDEN, name + ".script")
    with open(script) as file:
        options = file.readline()[len("# trace: "):].split()
    captions = []
    with open(os.path.join(GOLDEN, name + ".expected")) as file:
        for line in file:
            frame, caption = int(line.split(" ", 1)[0]), line.rstrip("\n").rsplit(" | ", 1)[1]
            if not captions:
                captions.append((0, caption))
            elif captions[-1][1] != caption:
                captions.append((frame, caption))
    return script, options, captions


def printed(game):
    """The complete lines the tool has printed, as (frame, caption)."""
    text = game.stdout()
    lines = text.split("\n")[:-1]
    return [(int(line.split(" ", 1)[0]), line.split(" ", 1)[1]) for line in lines]


class Replay(unittest.TestCase):
    def start(self, arguments):
        game = Game(server(), [REPLAY] + arguments, BUILD, LIBRARY)
        self.addCleanup(game.kill)
        return game

    def test_a_golden_replay_plays_at_the_games_pace_and_the_keyboard_steers_nothing(self):
        script, options, expected = golden("steering")
        frames = int(options[options.index("--frames") + 1])
        started = time.monotonic()
        game = self.start(options + ["--script", script])
        first_seen = {}
        held_since = None
        let_go = False
        while game.process.poll() is None:
            now = time.monotonic()
            for line in printed(game):
                first_seen.setdefault(line, now)
            try:
                game.caption()
            except error.XError:
                pass  # the window went as the tool ended
            # In play, the player holds right and taps down: if the keys steered, the craft would
            # fly into the tunnel's wall within the second.
            # F11 makes the window fullscreen and back meanwhile, which changes no frame either.
            if held_since is None and any(c == "score: 1" for _, c in first_seen):
                game.key_down("F11")
                game.key_up("F11")
                game.key_down("Right")
                held_since = now
            elif held_since is not None and now - held_since < 3:
                game.key_down("Down")
                game.key_up("Down")
            elif held_since is not None and not let_go:
                game.key_up("Right")
                game.key_down("F11")
                game.key_up("F11")
                let_go = True
            time.sleep(POLL_SECONDS)
        ended = time.monotonic()
        for line in printed(game):
            first_seen.setdefault(line, ended)

        self.assertEqual(game.process.returncode, 0, game.stderr())
        self.assertIsNotNone(held_since, "the keys were pressed during the replay")
        self.assertEqual(printed(game), expected, "the golden replay's captions, at its frames")
        for (frame, caption), seen in sorted(first_seen.items()):
            self.assertGreaterEqual(seen - started, (frame - 1) * FRAME_SECONDS * 0.99,
                                    "frame %d's %r came sooner than the game's pace" % (frame, caption))
        self.assertGreaterEqual(ended - started, (frames - 1) * FRAME_SECONDS * 0.99,
                                "it ended after its last frame")
        # The window showed them too, in order.
        shown = iter(caption for _, caption in expected)
        self.assertTrue(all(caption in shown for caption in game.captions), game.captions)
        self.assertEqual(game.captions[-1], expected[-1][1])
        print("%d frames in %.2f s" % (frames, ended - started), file=sys.stderr)

    def test_a_link_from_the_page_plays_its_run(self):
        # The link to the golden replay's run, as the page would give it: a whole address.
        script, options, expected = golden("steering")
        trace = os.path.join(BUILD, "gandrel-trace")
        fragment = subprocess.run([trace] + options + ["--link", script], capture_output=True,
                                  text=True, check=True).stdout.strip()
        for given in ("http://127.0.0.1:8080/#" + fragment, fragment):
            with self.subTest(given=given[:40]):
                game = self.start(["--link", given])
                self.assertEqual(game.process.wait(60), 0, game.stderr())
                self.assertEqual(printed(game), expected, "the run's captions, at its frames")
        # A garbled link is refused in one line, and no window opens.
        refused = subprocess.run([REPLAY, "--link", fragment[:-1] + ("A" if fragment[-1] != "A" else "B")],
                                 capture_output=True, text=True, timeout=30)
        self.assertEqual(refused.returncode, 2)
        self.assertRegex(refused.stderr, r"^gandrel-replay: cannot read the link: .+\n$")

    def test_a_replay_pauses_while_its_window_is_left_and_an_arrow_goes_on(self):
        script, options, expected = golden("steering")
        game = self.start(options + ["--script", script])
        game.focus()
        game.wait_caption("score: 1")
        other = Elsewhere(game)
        self.addCleanup(other.destroy)
        other.take_focus()
        game.wait_caption(PAUSED)
        shown = printed(game)
        time.sleep(1.5)
        self.assertEqual(printed(game), shown, "no frame ran")
        self.assertEqual(game.caption(), PAUSED)
        # The arrow goes on, and steers nothing: held until the replay is seen to go on.
        game.key_down("Right")
        deadline = time.monotonic() + 10
        while game.caption() == PAUSED and time.monotonic() < deadline:
            time.sleep(POLL_SECONDS)
        game.key_up("Right")
        self.assertEqual(game.process.wait(60), 0, game.stderr())
        self.assertEqual(printed(game), expected, "the golden replay's captions, at its frames")

    def test_closing_the_window_ends_it_with_status_0(self):
        script, options, _ = golden("steering")
        game = self.start(["--seed", options[options.index("--seed") + 1], "--script", script])
        game.wait_caption("score: 0")
        self.assertEqual(game.close(), 0, game.stderr())
        self.assertEqual(printed(game)[:2], [(0, "gandrel by mostavin"), (160, "score: 0")])


if __name__ == "__main__":
    main()
