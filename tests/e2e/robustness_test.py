#!/usr/bin/python3
"""Robustness in a real window: malformed sprite sheets, event storms, and (on the classic
library) a whole cycle of play under valgrind's memcheck.

Environment as for e2e_test.py: GANDREL_BUILD_DIR and GANDREL_SDL.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sheets  # noqa: E402
from PIL import Image  # noqa: E402
from xgame import BUILD, GAME, LIBRARY, PHASE_CAPTIONS, Game, server, stop_server  # noqa: E402
from Xlib import X, XK, display  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

GOOD_SHEET = os.path.join(BUILD, "sprites.bmp")
HERE = os.path.dirname(os.path.abspath(__file__))

tearDownModule = stop_server


# What the game may hold beyond a run with the good sheet, whatever lies at sprites.bmp.
PEAK_ALLOWANCE_KIB = 32 * 1024


def sheet_cases():
    """name -> (writes sprites.bmp into a folder, whether the title strip can be drawn).
    None for "drawable" means SDL loads it but it is too small to hold the strip."""
    good = sheets.read_sheet(GOOD_SHEET)
    with open(GOOD_SHEET, "rb") as file:
        good_bytes = file.read()
    noise = bytes(random.Random(7).randrange(256) for _ in range(5000))

    def data(content):
        def make(folder):
            with open(os.path.join(folder, "sprites.bmp"), "wb") as file:
                file.write(content)
        return make

    def picture(image, bits):
        return lambda folder: sheets.write_sheet(os.path.join(folder, "sprites.bmp"), image, bits)

    cases = {
        "no file": (lambda folder: None, False),
        "an empty file": (data(b""), False),
        "a directory": (lambda folder: os.mkdir(os.path.join(folder, "sprites.bmp")), False),
        # Opened the ordinary way, either one would hold the game before its first frame.
        "a FIFO": (lambda folder: os.mkfifo(os.path.join(folder, "sprites.bmp")), False),
        "/dev/zero through a symlink": (
            lambda folder: os.symlink("/dev/zero", os.path.join(folder, "sprites.bmp")),
            False,
        ),
        "random bytes": (data(noise), False),
        "a truncated BMP": (data(good_bytes[: len(good_bytes) // 2]), False),
        "a header claiming 30000x30000": (
            lambda folder: sheets.write_claiming(os.path.join(folder, "sprites.bmp"), 30000, 30000),
            False,
        ),
        "a 1x1 sheet": (picture(Image.new("RGB", (1, 1)), 24), None),
        "a 24x100 sheet": (picture(good.crop((0, 0, 24, 100)), 24), None),
    }
    for name, claim in sheets.CLAIMS.items():
        cases[name] = (data(sheets.claim(*claim)), False)
    for bits in (1, 4, 8, 24):
        cases["a %d-bit sheet" % bits] = (picture(good, bits), True)
    return cases


def peak_memory_kib(pid):
    """The most memory the process has held so far (VmHWM), in KiB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for process %d" % pid)


class MalformedSheets(unittest.TestCase):
    """Whatever lies at sprites.bmp, the game starts, runs, and exits 0 when closed, holding
    little more memory than with the good sheet."""

    good_peak_kib = None

    def run_with_sheet(self, make, drawable, prefix=(), mode=None):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        make(folder)
        if mode is not None:
            os.chmod(os.path.join(folder, "sprites.bmp"), mode)
        game = Game(server(), list(prefix) + [GAME], folder, LIBRARY)
        # Ended with its own case, so that a game left hanging cannot stand in for the next.
        try:
            time.sleep(0.8)
            strip = game.screenshot().coloured(152, 0, 168, 240)
            game.wait_caption("score: 0")
            self.peak_kib = peak_memory_kib(game.process.pid)
            self.assertEqual(game.close(), 0, game.stderr())
            self.assertEqual(game.stdout(), "")
            errors = game.stderr().splitlines()
        finally:
            game.kill()
        if drawable is False:
            self.assertEqual(len(errors), 1, errors)
            self.assertTrue(errors[0].startswith("gandrel: cannot load sprites.bmp: "), errors)
            self.assertEqual(strip, [], "nothing to draw")
        else:
            self.assertEqual(errors, [])
        if drawable:
            self.assertTrue(strip, "the title strip is drawn")
        return errors

    def good_peak(self):
        if MalformedSheets.good_peak_kib is None:
            copy = lambda folder: shutil.copy(GOOD_SHEET, os.path.join(folder, "sprites.bmp"))
            self.run_with_sheet(copy, True)
            MalformedSheets.good_peak_kib = self.peak_kib
        return MalformedSheets.good_peak_kib

    def test_every_sheet_starts_runs_and_closes(self):
        good_peak = self.good_peak()
        for name, (make, drawable) in sheet_cases().items():
            with self.subTest(sheet=name):
                errors = self.run_with_sheet(make, drawable)
                # Figures for the record; the verdict is the allowance.
                print(
                    "%s: peak %d KiB (good sheet %d KiB) %s"
                    % (name, self.peak_kib, good_peak, errors[:1]),
                    file=sys.stderr,
                )
                self.assertLessEqual(
                    self.peak_kib, good_peak + PEAK_ALLOWANCE_KIB,
                    "%s: %d KiB against %d KiB with the good sheet" % (name, self.peak_kib, good_peak),
                )

    def test_an_unreadable_sheet(self):
        prefix = []
        if os.geteuid() == 0:
            # Root reads any file: run the game as nobody, to whom the sheet is closed.
            if shutil.which("setpriv") is None:
                self.skipTest("no way to drop root's right to read every file")
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        copy = lambda folder: shutil.copy(GOOD_SHEET, os.path.join(folder, "sprites.bmp"))
        errors = self.run_with_sheet(copy, False, prefix, 0)
        self.assertIn("Couldn't open sprites.bmp", errors[0])


class Storm:
    """Thousands of key presses, releases and mouse moves a second, from a client of its own,
    until stopped."""

    KEYS = ["Up", "Down", "Left", "Right", "a", "space"]

    def __init__(self, window):
        self.window = window
        self.sent = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        connection = display.Display(server().name)
        rng = random.Random(11)
        codes = [connection.keysym_to_keycode(XK.string_to_keysym(k)) for k in self.KEYS]
        connection.set_input_focus(self.window, X.RevertToParent, X.CurrentTime)
        while not self.stopping.is_set():
            for _ in range(25):
                code = rng.choice(codes)
                xtest.fake_input(connection, X.KeyPress, code)
                xtest.fake_input(connection, X.KeyRelease, code)
                xtest.fake_input(connection, X.MotionNotify, x=rng.randrange(320), y=rng.randrange(240))
                self.sent += 3
            connection.sync()
            time.sleep(0.01)
        connection.close()

    def stop(self):
        self.stopping.set()
        self.thread.join()


class EventStorms(unittest.TestCase):
    def test_frames_go_on_and_a_quit_is_never_lost_in_any_phase(self):
        for phase, caption in PHASE_CAPTIONS:
            with self.subTest(phase=phase):
                game = Game(server(), [GAME], BUILD, LIBRARY)
                self.addCleanup(game.kill)
                storm = Storm(game.window)
                self.addCleanup(storm.stop)
                started = time.monotonic()
                game.wait_caption(caption, timeout=60)
                waited = time.monotonic() - started
                sent_before = storm.sent
                time.sleep(0.5)
                rate = (storm.sent - sent_before) / 0.5
                self.assertEqual(game.close(), 0, game.stderr())
                self.assertEqual(game.stdout(), "")
                storm.stop()
                # Figures for the record, not for a verdict: the title alone lasts 2.56 s.
                print(
                    "%s: %.0f events a second; reached after %.2f s; closed in %.2f s"
                    % (phase, rate, waited, game.close_seconds),
                    file=sys.stderr,
                )


@unittest.skipUnless(LIBRARY == "classic" and shutil.which("valgrind"), "memcheck on the classic library")
class Leaks(unittest.TestCase):
    def test_a_whole_cycle_under_memcheck_leaks_nothing_of_the_games(self):
        log = tempfile.NamedTemporaryFile(suffix=".valgrind", delete=False)
        log.close()
        self.addCleanup(os.unlink, log.name)
        command = [
            "valgrind", "--leak-check=full", "--show-leak-kinds=definite,indirect",
            "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=99",
            "--suppressions=" + os.path.join(HERE, "sdl-x11.supp"), "--log-file=" + log.name,
            GAME,
        ]
        game = Game(server(), command, BUILD, LIBRARY)
        self.addCleanup(game.kill)
        game.wait_caption("score: 0", timeout=120)
        game.wait_caption("game over! your score: 1", timeout=120)
        game.wait_caption("score: 0", timeout=120)
        status = game.close()
        with open(log.name) as file:
            report = file.read()
        # Memory errors and definite or indirect leaks would have made valgrind exit 99.
        self.assertEqual(status, 0, report)
        self.assertIn("ERROR SUMMARY: 0 errors", report, report)
        print(report[report.find("LEAK SUMMARY"):], file=sys.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
