"""Helpers for the end-to-end tests: an Xvfb server of their own, the real game in it,
its caption, screenshots, real key events, a window manager's close request, another window
to take the focus, a real window manager, and the process's use of the processor.

Only the game is under test; everything here is made robust against the machine (a fresh
Xvfb can refuse a connection now and then), never against the game.
"""
import contextlib
import os
import select
import shutil
import socket
import subprocess
import sysconfig
import tempfile
import time

from PIL import Image
from Xlib import X, XK, display, error, protocol
from Xlib.ext import xtest

# The system's library folder for this machine's architecture, where both SDL 1.2 libraries are.
SYSTEM_LIBRARIES = "/usr/lib/" + (
    sysconfig.get_config_var("MULTIARCH")
    or subprocess.run(["gcc", "-print-multiarch"], capture_output=True, text=True).stdout.strip()
)
CLASSIC_LIBRARY = SYSTEM_LIBRARIES + "/libSDL-1.2.so.0"
COMPAT_LIBRARY = SYSTEM_LIBRARIES + "/sdl12-compat/libSDL-1.2.so.0"
# What the tests run: the build folder, the SDL 1.2 library, and the game in it.
BUILD = os.path.abspath(os.environ.get("GANDREL_BUILD_DIR", "build"))
LIBRARY = os.environ.get("GANDREL_SDL", "classic")
GAME = os.path.join(BUILD, "gandrel")
# Each phase of a run left alone, with the caption that shows it has begun.
PHASE_CAPTIONS = [
    ("title", "gandrel by mostavin"),
    ("play", "score: 0"),
    ("game over", "game over! your score: 1"),
]
POLL_SECONDS = 0.2
# How long a game asked to close may take before it counts as never closing: a healthy one
# takes a fraction of a second, and a machine busy with other work stretches that many times.
CLOSE_SECONDS = 60
# The caption of a game held while its window is left.
PAUSED = "paused: press an arrow key"
# The game's start fails this way when the X server refused its connection.
X_REFUSED = (
    "Unable to initialize SDL: Couldn't open X11 display",
    "Unable to initialize SDL: No available video device",
    "Unable to initialize SDL: x11 not available",
)


def library_environment(library):
    """Environment for running the game on the classic SDL 1.2 or on sdl12-compat; None leaves
    the choice to whatever starts the game (the installed command chooses for itself)."""
    if library == "compat":
        return {"LD_PRELOAD": COMPAT_LIBRARY}
    if library == "classic":
        return {"LD_PRELOAD": CLASSIC_LIBRARY}
    return {}


def connect(name, timeout=30):
    """A connection to the X server `name`, retried while a busy server refuses it."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return display.Display(name)
        except (error.DisplayError, error.DisplayConnectionError, ConnectionError, OSError):
            if time.monotonic() > deadline:
                raise
            time.sleep(0.3)


def display_range():
    """The X display numbers the tests may take, from GANDREL_X_DISPLAYS ("FIRST-LAST", such as
    "200-299"); None, when it is not set, for any free one."""
    text = os.environ.get("GANDREL_X_DISPLAYS", "").strip()
    if not text:
        return None
    first, dash, last = text.partition("-")
    try:
        numbers = range(int(first), int(last if dash else first) + 1)
    except ValueError:
        raise ValueError("GANDREL_X_DISPLAYS must be FIRST-LAST, such as 200-299, not %r" % text)
    if not numbers:
        raise ValueError("GANDREL_X_DISPLAYS names no display: %r" % text)
    return numbers


def remove_leftovers(number, pid):
    """Removes the lock and the socket that the Xvfb `pid` on display `number` left when it was
    killed, and only those: a lock must name that server, and a socket must have no server
    listening on it, since another may have taken the display meanwhile."""
    lock = "/tmp/.X%d-lock" % number
    try:
        with open(lock) as file:
            owner = int(file.read().strip() or 0)
    except (OSError, ValueError):
        owner = None
    if owner is not None and owner != pid:
        return
    if owner == pid:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(lock)
    path = "/tmp/.X11-unix/X%d" % number
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect(path)
    except ConnectionRefusedError:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)
    except OSError:
        pass
    finally:
        probe.close()


class XServer:
    """An Xvfb on a free display, with one gentle connection of the tests' own."""

    def __init__(self, size="640x480", depth=24):
        self.size = size
        self.depth = depth
        numbers = display_range()
        candidates = [None] * 3 if numbers is None else list(numbers)
        for number in candidates:
            if self._start(number):
                break
        else:
            raise RuntimeError(
                "Xvfb did not start" + ("" if numbers is None else " on any of %s" % numbers)
            )
        try:
            self.display = self._connect()
        except BaseException:
            self._end(kill=True)
            raise

    def _start(self, number):
        """Starts Xvfb on display `number` (any free one for None) and learns its display;
        False, with nothing left running, if it fails."""
        read_end, write_end = os.pipe()
        where = [] if number is None else [":%d" % number]
        self.process = subprocess.Popen(
            ["Xvfb"] + where
            + ["-displayfd", str(write_end), "-screen", "0", "%sx%d" % (self.size, self.depth),
               "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        answer = b""
        deadline = time.monotonic() + 30
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                answer += chunk
        os.close(read_end)
        self.number = int(answer) if answer.strip() else number
        if not answer.strip():
            self._end(kill=True)
            return False
        self.name = ":%d" % self.number
        return True

    def _connect(self):
        return connect(self.name)

    def _end(self, kill):
        """Ends the server, and if it could not clean up after itself (it was killed), removes
        the lock and the socket it left, so that the display can be taken again."""
        if kill:
            self.process.kill()
        else:
            self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.number is not None:
            remove_leftovers(self.number, self.process.pid)

    def stop(self):
        try:
            self.display.close()
        except Exception:
            pass
        self._end(kill=False)


_SERVER = None


def server():
    """The tests' one X server, started on first use."""
    global _SERVER
    if _SERVER is None:
        _SERVER = XServer()
    return _SERVER


def stop_server():
    """Stops the tests' X server; unittest's tearDownModule calls it."""
    global _SERVER
    if _SERVER is not None:
        _SERVER.stop()
        _SERVER = None


def managed_server(test, size="640x480"):
    """An X server of the test's own with a real window manager (openbox), which frames, focuses
    and iconifies windows as a desktop does; None when there is no openbox. Its log and session
    files go into a home of its own, away with it once the test is over."""
    if shutil.which("openbox") is None:
        return None
    screen = XServer(size)
    test.addCleanup(screen.stop)
    home = tempfile.mkdtemp(prefix="gandrel-openbox-")
    test.addCleanup(shutil.rmtree, home, True)
    manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=screen.name, HOME=home,
                                                     XDG_CACHE_HOME=os.path.join(home, ".cache")),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(manager.wait)
    test.addCleanup(manager.kill)
    check = screen.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
    deadline = time.monotonic() + 30
    root = screen.display.screen().root
    while root.get_full_property(check, 0) is None and time.monotonic() < deadline:
        time.sleep(0.1)
    return screen


HULL = bytes((0xD6, 0x6F, 0x2F))  # the craft's hull colour as the screen stores it
CRAFT_COLUMNS = 16  # the craft flies in the window's first 16 columns


def craft_top(picture):
    """The first row showing the craft's hull, which is found nowhere else."""
    for y in range(240):
        start = 4 * y * picture.width
        if HULL in picture.data[start : start + 4 * CRAFT_COLUMNS]:
            return y
    return None


def wait_craft_below(game, row, timeout=10):
    """Polls the craft's top row until it is below `row` or out of sight; whether it got there
    within `timeout` seconds. Falling, it is far below row 60 within two seconds of play."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        top = craft_top(game.screenshot(CRAFT_COLUMNS))
        if top is None or top > row:
            return True
        time.sleep(0.02)
    return False


class Hover:
    """Keeps the craft in the tunnel's first passage, as a player watching the screen would: up
    held while the craft is low, let go while it is high. The first columns all leave the
    passage at rows 80 to 159 (the craft's top safe from 81 to 143, its hull from 84 to 146), and
    the first new column reaches the craft only on play frame 328: hovering mid-passage survives
    past the third point. The loop reacts within a frame or two; the band leaves room for a few
    more."""

    def __init__(self, game):
        self.game = game
        self.holding = False

    def until(self, caption, keep_at=None, timeout=30):
        """Hovers until the caption is `caption`, or for `timeout` seconds; returns a picture of
        the flight from when the caption was `keep_at`, if it came."""
        kept = None
        deadline = time.monotonic() + timeout
        while self.game.caption() != caption and time.monotonic() < deadline:
            if self.game.captions[-1].startswith("game over"):
                raise AssertionError("the craft crashed while hovering; seen %r" % self.game.captions)
            # Only the columns craft_top reads: a whole window each turn loads a busy server.
            top = craft_top(self.game.screenshot(CRAFT_COLUMNS))
            if top is not None and top > 120 and not self.holding:
                self.game.key_down("Up")
                self.holding = True
            elif top is not None and top < 112 and self.holding:
                self.game.key_up("Up")
                self.holding = False
            if keep_at is not None and kept is None and self.game.captions[-1] == keep_at:
                kept = self.game.screenshot()
        return kept

    def let_go(self):
        if self.holding:
            self.game.key_up("Up")
            self.holding = False


class Elsewhere:
    """Another client's window, to take the input focus away from the game."""

    def __init__(self, game):
        self.display = game.display
        screen = self.display.screen()
        self.window = screen.root.create_window(
            400, 300, 100, 100, 0, screen.root_depth, background_pixel=screen.black_pixel
        )
        self.window.map()
        self.display.sync()

    def destroy(self):
        if self.window is not None:
            self.window.destroy()
            self.display.sync()
            self.window = None

    def take_focus(self):
        self.display.set_input_focus(self.window, X.RevertToParent, X.CurrentTime)
        self.display.sync()


class ProcessorUse:
    """The processor time a process has used, its own threads' included, and the times its
    threads went to sleep and were woken, as /proc counts them."""

    def __init__(self, pid):
        self.pid = pid
        self.seconds, self.wakeups = self._read()

    def _read(self):
        with open("/proc/%d/stat" % self.pid) as file:
            fields = file.read().rsplit(")", 1)[1].split()
        seconds = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        wakeups = 0
        for thread in os.listdir("/proc/%d/task" % self.pid):
            with open("/proc/%d/task/%s/status" % (self.pid, thread)) as file:
                for line in file:
                    if line.startswith("voluntary_ctxt_switches:"):
                        wakeups += int(line.split()[1])
        return seconds, wakeups

    def since(self):
        """(processor seconds, wake-ups) since this was made."""
        seconds, wakeups = self._read()
        return seconds - self.seconds, wakeups - self.wakeups


class Game:
    """The real game, started in the server and watched through its window."""

    def __init__(self, server, command, cwd, library="classic", extra_env=None):
        self.server = server
        self.display = server.display
        env = dict(os.environ)
        env.pop("SDL_VIDEODRIVER", None)
        env.update(
            {
                "DISPLAY": server.name,
                # Name the X11 driver, so that a refused connection is reported instead of
                # SDL falling back to another driver; no sound card is needed either.
                "SDL_VIDEODRIVER": "x11",
                "SDL_AUDIODRIVER": "dummy",
            }
        )
        env.update(library_environment(library))
        env.update(extra_env or {})
        self.captions = []
        for attempt in range(10):
            self._out = tempfile.TemporaryFile()
            self._err = tempfile.TemporaryFile()
            self.process = subprocess.Popen(
                command, cwd=cwd, env=env, stdout=self._out, stderr=self._err
            )
            try:
                self.window = self._find_window()
            except BaseException:
                # The caller never gets this game to clean up: it must not outlive the test.
                self.kill()
                raise
            if self.window is not None:
                return
            self.process.wait(10)
            if self.process.returncode == 1 and self.stdout().startswith(X_REFUSED):
                self._out.close()
                self._err.close()
                time.sleep(0.5)
                continue
            raise AssertionError(
                "the game did not open its window: status %s, output %r, errors %r"
                % (self.process.returncode, self.stdout(), self.stderr())
            )
        raise AssertionError("the X server kept refusing the game")

    # --- what the game printed -------------------------------------------------------
    def stdout(self):
        self._out.seek(0)
        return self._out.read().decode(errors="replace")

    def stderr(self):
        self._err.seek(0)
        return self._err.read().decode(errors="replace")

    # --- its window --------------------------------------------------------------------
    def _find_window(self, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return None
            for window in self._top_windows():
                try:
                    if self._read_caption(window):
                        return window
                except error.XError:
                    pass  # a window that went while it was being looked at
            time.sleep(POLL_SECONDS)
        raise AssertionError("no game window appeared")

    def _top_windows(self):
        """The windows of the screen's clients: under a window manager the ones it manages (it
        frames them, and has windows of its own), or else the root window's children."""
        root = self.display.screen().root
        managed = root.get_full_property(self.display.intern_atom("_NET_CLIENT_LIST"), 0)
        if managed is not None:
            return [self.display.create_resource_object("window", w) for w in managed.value]
        # A window manager that has only just started may not list its clients yet; the window
        # it names itself by is never the game's.
        check = root.get_full_property(self.display.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0)
        own = set(check.value) if check is not None else set()
        return [window for window in root.query_tree().children if window.id not in own]

    def _read_caption(self, window):
        net_name = window.get_full_property(
            self.display.intern_atom("_NET_WM_NAME"), self.display.intern_atom("UTF8_STRING")
        )
        if net_name is not None and net_name.value:
            value = net_name.value
            return value.decode() if isinstance(value, bytes) else value
        name = window.get_wm_name()
        if isinstance(name, bytes):
            name = name.decode(errors="replace")
        return name or ""

    def caption(self):
        text = self._read_caption(self.window)
        if not self.captions or self.captions[-1] != text:
            self.captions.append(text)
        return text

    def wait_caption(self, wanted, timeout=30):
        """Polls the caption until it is `wanted`; every caption seen is kept in order."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.caption() == wanted:
                return True
            if self.process.poll() is not None:
                break
            time.sleep(POLL_SECONDS)
        status = self.process.poll()
        state = "still running" if status is None else "ended with status %d" % status
        raise AssertionError(
            "caption %r never came; seen %r; the game is %s" % (wanted, self.captions, state)
        )

    def screenshot(self, width=None):
        """The game's 320x240 picture as it stands on the screen, or its first `width` columns."""
        root = self.display.screen().root
        origin = root.translate_coords(self.window, 0, 0)
        geometry = self.window.get_geometry()
        width = width or geometry.width
        image = root.get_image(origin.x, origin.y, width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        return Picture(width, geometry.height, image.data)

    # --- input ---------------------------------------------------------------------------
    def _keycode(self, name):
        return self.display.keysym_to_keycode(XK.string_to_keysym(name))

    def focus(self):
        """Gives the game's window the input focus, as a click on it would."""
        self.display.set_input_focus(self.window, X.RevertToParent, X.CurrentTime)
        self.display.sync()

    def focus_surely(self, timeout=10):
        """Gives the game's window the input focus until the X server says it has it: a window
        not yet mapped (a busy machine can find it before its library has shown it) refuses
        it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.focus()
            if self.display.get_input_focus().focus == self.window:
                return True
            time.sleep(0.05)
        return False

    def key_down(self, name):
        self.focus()
        xtest.fake_input(self.display, X.KeyPress, self._keycode(name))
        self.display.sync()

    def key_up(self, name):
        xtest.fake_input(self.display, X.KeyRelease, self._keycode(name))
        self.display.sync()
        # A release followed at once by a press of the same key looks like key repeat.
        time.sleep(0.02)

    def move_mouse(self, count):
        """Moves the pointer `count` times to and fro over the game's window."""
        origin = self.display.screen().root.translate_coords(self.window, 0, 0)
        for i in range(count):
            xtest.fake_input(
                self.display, X.MotionNotify, x=origin.x + 20 + i % 200, y=origin.y + 20 + i % 100
            )
        self.display.sync()

    def close(self, seconds=CLOSE_SECONDS):
        """Asks the game to close, as a window manager does, and returns its exit status. A game
        that has not ended after `seconds` fails the test: a bound for one that never will, not
        a stopwatch (close_seconds keeps how long it took, for the record)."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=self.window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])
        )
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.display.sync()
        started = time.monotonic()
        try:
            status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise AssertionError("the game did not close within %d s of being asked" % seconds)
        self.close_seconds = time.monotonic() - started
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._out.close()
        self._err.close()


class Picture:
    """A screenshot: 32-bit pixels, blue, green, red and a spare byte each."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data if isinstance(data, bytes) else bytes(data)

    def rgb(self, x, y):
        offset = 4 * (y * self.width + x)
        b, g, r = self.data[offset], self.data[offset + 1], self.data[offset + 2]
        return (r, g, b)

    def is_white(self, x, y):
        return self.rgb(x, y) == (255, 255, 255)

    def coloured(self, x0, y0, x1, y1):
        """The pixels of a rectangle that are not white."""
        return [
            (x, y) for y in range(y0, y1) for x in range(x0, x1) if not self.is_white(x, y)
        ]

    def save_png(self, path):
        Image.frombytes("RGB", (self.width, self.height), self.data, "raw", "BGRX").save(path)
