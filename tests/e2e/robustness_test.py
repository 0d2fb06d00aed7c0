#!/usr/bin/python3
"""Robustness in a real window: malformed sprite sheets, event storms, and (on the classic
library) a whole cycle of play under valgrind's memcheck.

Environment as for e2e_test.py: GANDREL_BUILD_DIR and GANDREL_SDL.
"""
import contextlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sheets  # noqa: E402
from outcome import cannot_run, main  # noqa: E402
from xgame import (  # noqa: E402
    BUILD,
    GAME,
    LIBRARY,
    PHASE_CAPTIONS,
    Game,
    XServer,
    connect,
    library_environment,
    server,
    stop_server,
)
from PIL import Image  # noqa: E402
from Xlib import X, XK  # noqa: E402
from Xlib.ext import damage, xtest  # noqa: E402

GOOD_SHEET = os.path.join(BUILD, "sprites.bmp")
HERE = os.path.dirname(os.path.abspath(__file__))

tearDownModule = stop_server


# What the game may hold beyond a run with the good sheet, whatever lies at sprites.bmp.
PEAK_ALLOWANCE_KIB = 32 * 1024
# The widest picture a sheet may be, and a colour the game's own sheet never shows.
MAX_SHEET_SIDE = 4096
MAGENTA = (255, 0, 255)
# The seam that puts another file in the sheet's place right after the game first opens it.
SWAP_SHEET_LIB = os.environ.get(
    "GANDREL_SWAP_SHEET_LIB", os.path.join(BUILD, "tests", "libswap_sheet.so")
)

# The guard's own reasons for the sheets the layer's decoder once read for seconds: said
# before a byte of them is decoded, or a byte of the largest read.
GUARD_REASONS = {
    "an RLE8 header claiming 4096x256 before 8 MB of row ends":
        "the BMP's run-length pixels take 8388550 bytes, more than 4096x256 pixels ever need "
        "(2097666)",
    "an RLE8 header claiming 4096x256 before 1 GB of row ends":
        "the file is 1073741824 bytes, more than any sprite sheet needs (at most 8388608)",
}


def sheet_cases():
    """The sheets of every build (sheets.sheet_cases), and the files only a desktop has."""
    cases = sheets.sheet_cases(GOOD_SHEET)

    def at(folder):
        return os.path.join(folder, "sprites.bmp")

    cases.update({
        "a directory": (lambda folder: os.mkdir(at(folder)), False),
        # Opened the ordinary way, either one would hold the game before its first frame.
        "a FIFO": (lambda folder: os.mkfifo(at(folder)), False),
        "/dev/zero through a symlink": (lambda folder: os.symlink("/dev/zero", at(folder)), False),
        "a dangling symlink": (lambda folder: os.symlink("gone.bmp", at(folder)), False),
        # A file of a gigabyte, nearly all of it a hole: only a desktop writes one in no time.
        "an RLE8 header claiming 4096x256 before 1 GB of row ends": (
            lambda folder: sheets.write_row_ends(at(folder), 1 << 30),
            False,
        ),
        "a loop of symlinks": (
            lambda folder: (os.symlink("loop.bmp", at(folder)),
                            os.symlink("sprites.bmp", os.path.join(folder, "loop.bmp"))),
            False,
        ),
    })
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

    def run_with_sheet(self, make, drawable, prefix=(), mode=None, extra_env=None):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        make(folder)
        if mode is not None:
            os.chmod(os.path.join(folder, "sprites.bmp"), mode)
        game = Game(server(), list(prefix) + [GAME], folder, LIBRARY, extra_env)
        # Ended with its own case, so that a game left hanging cannot stand in for the next.
        try:
            time.sleep(0.8)
            shot = game.screenshot()
            strip = shot.coloured(152, 0, 168, 240)
            self.strip_colours = {shot.rgb(x, y) for x, y in strip}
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
                if name in GUARD_REASONS:
                    reason = GUARD_REASONS[name]
                    self.assertEqual(errors, ["gandrel: cannot load sprites.bmp: " + reason])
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

    def test_a_sheet_swapped_once_the_game_has_opened_it(self):
        # The game reads the sheet once: a file put in its place after the game has opened it
        # is never decoded. This one the guard refuses and either library decodes at once: a
        # strip too wide for a sheet, all magenta, which would show in the title strip.
        away = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, away)
        other = os.path.join(away, "other.bmp")
        sheets.write_sheet(other, Image.new("RGB", (MAX_SHEET_SIDE + 1, 256), MAGENTA), 24)
        preload = [library_environment(LIBRARY).get("LD_PRELOAD"), SWAP_SHEET_LIB]
        swap = {"LD_PRELOAD": " ".join(filter(None, preload)), "GANDREL_SWAP_SHEET": other}
        copy = lambda folder: shutil.copy(GOOD_SHEET, os.path.join(folder, "sprites.bmp"))
        errors = self.run_with_sheet(copy, True, extra_env=swap)
        self.assertEqual(errors, [])
        self.assertFalse(os.path.exists(other), "the seam put the other file in the sheet's place")
        self.assertNotIn(MAGENTA, self.strip_colours, "the file put in the sheet's place was drawn")

    def test_an_unreadable_sheet(self):
        prefix = []
        if os.geteuid() == 0:
            # Root reads any file: run the game as nobody, to whom the sheet is closed.
            if shutil.which("setpriv") is None:
                cannot_run(self, "no way to drop root's right to read every file")
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]
        copy = lambda folder: shutil.copy(GOOD_SHEET, os.path.join(folder, "sprites.bmp"))
        errors = self.run_with_sheet(copy, False, prefix, 0)
        self.assertIn("Couldn't open sprites.bmp", errors[0])


class Storm:
    """Key presses, releases and mouse moves at about `rate` events a second, from a client of
    its own, until stopped. A fifth of the events are mouse moves, over the window and across
    its edges.

    The storm keeps pace with the game: it never runs more than LEAD_FRAMES frames' worth of
    events ahead of the frames the game has shown (each one damages its window). A machine
    that leaves the game without a processor for a while then slows the storm with it, rather
    than piling up a backlog, which SDL 2 never works through while more comes (docs/design.md,
    Displays). `keep_pace` False piles input up on purpose."""

    KEYS = ["Up", "Down", "Left", "Right", "a", "space"]
    FRAMES_A_SECOND = 62.5
    LEAD_FRAMES = 8

    def __init__(self, game, rate, keep_pace=True):
        self.game = game
        self.rate = rate
        self.keep_pace = keep_pace
        self.frames_shown = 0
        self.sent = 0
        self.problem = None
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        try:
            connection = connect(self.game.server.name)
        except Exception as problem:  # reported by stop()
            self.problem = problem
            return
        try:
            rng = random.Random(11)
            codes = [connection.keysym_to_keycode(XK.string_to_keysym(k)) for k in self.KEYS]
            connection.set_input_focus(self.game.window, X.RevertToParent, X.CurrentTime)
            connection.damage_query_version()  # the extension takes no other request before it
            window = connection.create_resource_object("window", self.game.window.id)
            window.damage_create(damage.DamageReportNonEmpty)
            per_frame = self.rate / self.FRAMES_A_SECOND
            started = time.monotonic()
            while not self.stopping.is_set():
                self._count_frames(connection)
                due = int((time.monotonic() - started) * self.rate)
                if self.keep_pace:
                    due = min(due, int((self.frames_shown + self.LEAD_FRAMES) * per_frame))
                while self.sent < due:
                    if rng.randrange(3) == 0:
                        x, y = rng.randrange(320), rng.randrange(240)
                        xtest.fake_input(connection, X.MotionNotify, x=x, y=y)
                        self.sent += 1
                    else:
                        code = rng.choice(codes)
                        xtest.fake_input(connection, X.KeyPress, code)
                        xtest.fake_input(connection, X.KeyRelease, code)
                        self.sent += 2
                connection.sync()
                time.sleep(0.005)
        except Exception as problem:  # the server may go first when a test fails
            self.problem = problem
        finally:
            connection.close()

    def _count_frames(self, connection):
        """Counts the frames shown since the last call: each damage report of the window,
        taken back at once so that the next frame reports again."""
        while connection.pending_events():
            event = connection.next_event()
            if event.type == connection.extension_event.DamageNotify:
                self.frames_shown += 1
                connection.damage_subtract(event.damage)

    def measured_rate(self, seconds):
        """The events sent per second over the next `seconds`."""
        before = self.sent
        time.sleep(seconds)
        return (self.sent - before) / seconds

    def stop(self):
        self.stopping.set()
        self.thread.join(30)
        if self.thread.is_alive():
            raise AssertionError("the storm did not stop")


@contextlib.contextmanager
def stormed_game(rate, keep_pace=True):
    """The game under a storm, in an X server of its own, so that a server a failed case left
    busy cannot slow the next one. Whatever happens, the storm is stopped, then the game is
    killed, then the server; a failure shows what the game wrote on standard error."""
    with contextlib.ExitStack() as cleanups:
        own_server = XServer()
        cleanups.callback(own_server.stop)
        game = Game(own_server, [GAME], BUILD, LIBRARY)
        cleanups.callback(game.kill)
        storm = Storm(game, rate, keep_pace)
        cleanups.callback(storm.stop)
        try:
            yield game, storm
            if storm.problem is not None:
                raise AssertionError("the storm failed: %r" % storm.problem)
        except BaseException:
            print("the game's standard error: %r" % game.stderr(), file=sys.stderr)
            raise


class EventStorms(unittest.TestCase):
    def test_frames_go_on_and_a_quit_is_never_lost_in_any_phase(self):
        for phase, caption in PHASE_CAPTIONS:
            with self.subTest(phase=phase), stormed_game(6000) as (game, storm):
                started = time.monotonic()
                game.wait_caption(caption, timeout=60)
                waited = time.monotonic() - started
                rate = storm.measured_rate(0.5)
                self.assertEqual(game.close(), 0, game.stderr())
                self.assertEqual(game.stdout(), "")
                # Figures for the record, not for a verdict: the title alone lasts 2.56 s.
                print(
                    "%s: %.0f events a second; reached after %.2f s; closed in %.2f s"
                    % (phase, rate, waited, game.close_seconds),
                    file=sys.stderr,
                )


@unittest.skipUnless(LIBRARY == "classic", "memcheck on the classic library")
class Leaks(unittest.TestCase):
    def test_a_whole_cycle_under_memcheck_leaks_nothing_of_the_games(self):
        if shutil.which("valgrind") is None:
            cannot_run(self, "valgrind is not installed")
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
        # Under memcheck the leak check alone, after the game has ended, takes a while.
        status = game.close(seconds=300)
        with open(log.name) as file:
            report = file.read()
        # Memory errors and definite or indirect leaks would have made valgrind exit 99.
        self.assertEqual(status, 0, report)
        self.assertIn("ERROR SUMMARY: 0 errors", report, report)
        print(report[report.find("LEAK SUMMARY"):], file=sys.stderr)


LOST_DISPLAY = "gandrel: lost the connection to the display"


def kill_the_server(game, own_server):
    own_server.process.kill()


def kill_the_connection(game, own_server):
    # What xkill and a window manager's force-quit do: the server drops the window's client.
    game.window.kill_client()
    game.display.sync()


def destroy_the_window(game, own_server):
    # Any client may destroy any window. It is what the server does first when it drops the
    # game's connection; on its own it leaves the game's drawing requests refused, every time.
    game.window.destroy()
    game.display.sync()


class LostDisplay(unittest.TestCase):
    """When the display goes away the game ends at once: status 1, one line on standard error."""

    CASES = {
        "the X server dies": kill_the_server,
        "the server kills the game's connection": kill_the_connection,
        "another client destroys the game's window": destroy_the_window,
    }

    def test_the_game_ends_when_its_display_goes(self):
        for name, act in self.CASES.items():
            with self.subTest(case=name), contextlib.ExitStack() as cleanups:
                # A server of its own, which this case may kill; the game goes first.
                own_server = XServer()
                cleanups.callback(own_server.stop)
                game = Game(own_server, [GAME], BUILD, LIBRARY)
                cleanups.callback(game.kill)
                game.wait_caption("gandrel by mostavin")
                started = time.monotonic()
                act(game, own_server)
                try:
                    status = game.process.wait(20)
                except subprocess.TimeoutExpired:
                    self.fail("still running 20 s after the display went; errors %r" % game.stderr())
                seconds = time.monotonic() - started
                self.assertEqual(status, 1, game.stderr())
                self.assertEqual(game.stderr().splitlines(), [LOST_DISPLAY])
                self.assertEqual(game.stdout(), "")
                print("%s: ended in %.2f s" % (name, seconds), file=sys.stderr)


def unused_display():
    """A display number with no X server behind it."""
    for number in range(6000, 7000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists(
            "/tmp/.X%d-lock" % number
        ):
            return number
    raise AssertionError("every display from :6000 to :6999 seems taken")


class NoDisplay(unittest.TestCase):
    """With no display named, start-up fails with its one line, unless a driver is asked for."""

    def run_without_display(self, extra_env):
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            env.pop(name, None)
        env.update(library_environment(LIBRARY))
        env.update(extra_env)
        return subprocess.Popen(
            [GAME], cwd=BUILD, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        )

    def test_no_display_is_a_start_up_failure(self):
        cases = {
            "no display": {},
            "an empty DISPLAY": {"DISPLAY": ""},
            # A shell that outlived its X session, su without the cookie, a stopped server.
            "a DISPLAY with no server": {"DISPLAY": ":%d" % unused_display()},
            # No Wayland driver on the classic library; none to reach on the compatibility layer.
            "only a WAYLAND_DISPLAY with no compositor": {"WAYLAND_DISPLAY": "gandrel-gone-0"},
            # Set but empty, it names no driver: left to itself, the compatibility layer ran
            # the game with no window for ever.
            "an empty SDL_VIDEODRIVER": {"SDL_VIDEODRIVER": ""},
        }
        for name, extra_env in cases.items():
            with self.subTest(case=name):
                game = self.run_without_display(extra_env)
                try:
                    out, err = game.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    game.kill()
                    out, err = game.communicate()
                    self.fail("still running with no display; it printed %d bytes" % len(out))
                self.assertEqual(game.returncode, 1, err)
                lines = out.decode(errors="replace").splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(
                    lines[0].startswith(("Unable to initialize SDL: ", "Unable to set video mode: ")),
                    lines,
                )

    def test_a_driver_asked_for_is_kept(self):
        # SDL's dummy driver draws nowhere: the game runs until it is stopped.
        game = self.run_without_display({"SDL_VIDEODRIVER": "dummy"})
        try:
            out, err = game.communicate(timeout=3)
        except subprocess.TimeoutExpired:
            game.kill()
            out, err = game.communicate()
        else:
            self.fail("ended with status %s: %r %r" % (game.returncode, out, err))
        self.assertEqual(out, b"")


class ACloseAfterAStorm(unittest.TestCase):
    """After three seconds of 4,000 input events a second, a window close is still answered."""

    def test_a_close_after_a_storm_is_answered(self):
        # The pause stands for a game the machine left without a processor for a while: the
        # input piles up meanwhile and reaches SDL in one burst, and the close comes while that
        # burst is still being worked through. Without a pause the close comes mid-storm.
        for pause in (0, 2):
            stormed = stormed_game(4000, keep_pace=not pause)
            with self.subTest(pause=pause), stormed as (game, storm):
                game.wait_caption("score: 0", timeout=60)
                started = time.monotonic()
                sent_before = storm.sent
                if pause:
                    time.sleep(0.5)
                    game.process.send_signal(signal.SIGSTOP)
                    time.sleep(pause)
                    game.process.send_signal(signal.SIGCONT)
                time.sleep(max(0, 3 - (time.monotonic() - started)))
                rate = (storm.sent - sent_before) / (time.monotonic() - started)
                if pause:
                    storm.stop()
                self.assertEqual(game.close(), 0, game.stderr())
                self.assertEqual(game.stdout(), "")
                print(
                    "%.0f events a second for 3 s, paused %d s: closed in %.2f s"
                    % (rate, pause, game.close_seconds),
                    file=sys.stderr,
                )


if __name__ == "__main__":
    main()
