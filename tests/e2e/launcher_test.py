#!/usr/bin/python3
"""The installed gandrel command's choices, without installing it: the build's command is laid
out as an install lays it out, with a stand-in game that prints the environment it was given,
and either the real probe, asked about real X servers of several sizes, depths and work areas,
or a stand-in probe with a canned answer, for what no X server here can show (OpenGL in
hardware, a crash, a refusal). Neither needs root.

Environment: GANDREL_BUILD_DIR (the build folder).
"""
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outcome import cannot_run, main  # noqa: E402
from xgame import BUILD, XServer  # noqa: E402
from Xlib import Xatom  # noqa: E402

# The stand-in game: where it was started, and what of its environment the command chose.
STAND_IN_GAME = """#!/bin/sh
echo "cwd=$(pwd)"
env | grep -E '^(SDL|LD_LIBRARY_PATH=)' | sort
"""
# What the command may set; the rest of the environment is the test's own.
CHOSEN = ("SDL12COMPAT_WINDOW_SCALING", "SDL12COMPAT_OPENGL_SCALING", "SDL_RENDER_DRIVER",
          "SDL_FRAMEBUFFER_ACCELERATION", "SDL12COMPAT_SCALE_METHOD", "SDL12COMPAT_SYNC_TO_VBLANK",
          "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "LD_LIBRARY_PATH", "SDL_VIDEO_X11_VISUALID")


class Installed:
    """The build's command in a folder laid out as an install lays it out (bin, libexec, share),
    with its SDL 1.2 libraries in a folder of the test's, the compatibility layer among them or
    not."""

    def __init__(self, probe=None, layer=True):
        self.root = tempfile.mkdtemp()
        libraries = os.path.join(self.root, "lib")
        os.makedirs(os.path.join(libraries, "sdl12-compat"))
        open(os.path.join(libraries, "libSDL-1.2.so.0"), "w").close()
        if layer:
            open(os.path.join(libraries, "sdl12-compat", "libSDL-1.2.so.0"), "w").close()
        self.layer = os.path.join(libraries, "sdl12-compat")
        for folder in ("bin", "libexec/gandrel", "share/gandrel"):
            os.makedirs(os.path.join(self.root, folder))
        with open(os.path.join(BUILD, "launcher", "gandrel")) as f:
            command = f.read()
        command, found = re.subn(r'(?m)^sdl=".*"$', 'sdl="%s"' % libraries, command)
        assert found == 1, "the command's library folder"
        self.command = os.path.join(self.root, "bin", "gandrel")
        self.write(self.command, command)
        self.write(os.path.join(self.root, "libexec/gandrel/gandrel"), STAND_IN_GAME)
        probe_path = os.path.join(self.root, "libexec/gandrel/gandrel-probe")
        if probe is None:
            os.symlink(os.path.join(BUILD, "gandrel-probe"), probe_path)
        else:
            self.write(probe_path, probe)
        self.probe_log = os.path.join(self.root, "probe-runs")

    @staticmethod
    def write(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)

    def run(self, env):
        """Runs the command in an environment of `env` alone (and PATH); its status, its
        standard error, what it chose, and how often the probe ran."""
        full = {"PATH": os.environ["PATH"], "HOME": self.root, "PROBE_LOG": self.probe_log}
        full.update(env)
        done = subprocess.run([self.command], env=full, capture_output=True, text=True, timeout=60,
                              cwd="/")
        chosen = {}
        for line in done.stdout.splitlines():
            name, _, value = line.partition("=")
            if name in CHOSEN or name == "cwd":
                chosen[name] = value
        try:
            with open(self.probe_log) as f:
                runs = len(f.read().splitlines())
            os.unlink(self.probe_log)
        except FileNotFoundError:
            runs = 0
        return done.returncode, done.stderr, chosen, runs

    def remove(self):
        shutil.rmtree(self.root)


def stand_in_probe(answer, status=0):
    """A probe that notes its run and gives `answer` with `status`; a status of "SEGV" crashes."""
    end = "kill -SEGV $$" if status == "SEGV" else "exit %d" % status
    return "#!/bin/sh\necho run >> \"$PROBE_LOG\"\nprintf %%s %s\n%s\n" % (shlex.quote(answer), end)


SOFTWARE = {"SDL12COMPAT_OPENGL_SCALING": "0", "SDL_RENDER_DRIVER": "software",
            "SDL_FRAMEBUFFER_ACCELERATION": "0"}
CLASSIC_LINE = re.compile(r"^gandrel: .+: playing on the classic SDL 1\.2 library, in a 320x240 window\n$")


class StandInProbe(unittest.TestCase):
    """What the command makes of each answer the probe can give."""

    def installed(self, answer, status=0, layer=True):
        installed = Installed(stand_in_probe(answer, status), layer)
        self.addCleanup(installed.remove)
        return installed

    def test_a_scale_and_the_way_of_scaling_are_passed_on(self):
        cases = [
            ("software scaling on X11", "scale 4\nscaling software\n", {"DISPLAY": ":9"},
             dict(SOFTWARE, SDL12COMPAT_WINDOW_SCALING="4")),
            ("in the X server's 32-bit visual", "scale 4\nscaling software\nvisual 0x5d\n",
             {"DISPLAY": ":9"}, dict(SOFTWARE, SDL12COMPAT_WINDOW_SCALING="4", SDL_VIDEO_X11_VISUALID="0x5d")),
            ("the visual is the software renderer's alone", "scale 4\nscaling opengl\nvisual 0x5d\n",
             {"DISPLAY": ":9"}, {"SDL12COMPAT_WINDOW_SCALING": "4"}),
            # OpenGL in hardware: the layer's own OpenGL scaling, its default, is left alone.
            ("OpenGL in hardware", "scale 3\nscaling opengl\n", {"DISPLAY": ":9"},
             {"SDL12COMPAT_WINDOW_SCALING": "3"}),
            # Wayland has no plain X image for the software renderer to draw into.
            ("Wayland", "scale 2\nscaling software\n", {"WAYLAND_DISPLAY": "wayland-9"},
             {"SDL12COMPAT_WINDOW_SCALING": "2"}),
            ("the player's own scale", "scale 4\nscaling software\n",
             {"DISPLAY": ":9", "SDL12COMPAT_WINDOW_SCALING": "2"},
             dict(SOFTWARE, SDL12COMPAT_WINDOW_SCALING="2")),
            ("the player's own renderer", "scale 4\nscaling software\n",
             {"DISPLAY": ":9", "SDL_RENDER_DRIVER": "opengl"},
             dict(SOFTWARE, SDL12COMPAT_WINDOW_SCALING="4", SDL_RENDER_DRIVER="opengl")),
            ("an answer that is not a number", "scale 4x\nscaling software\n", {"DISPLAY": ":9"},
             SOFTWARE),
        ]
        for name, answer, env, expected in cases:
            with self.subTest(case=name):
                installed = self.installed(answer)
                status, errors, chosen, runs = installed.run(env)
                self.assertEqual((status, errors, runs), (0, "", 1))
                for variable in ("SDL12COMPAT_WINDOW_SCALING", "SDL_VIDEO_X11_VISUALID") + tuple(SOFTWARE):
                    self.assertEqual(chosen.get(variable), expected.get(variable), variable)
                self.assertEqual(chosen["LD_LIBRARY_PATH"], installed.layer)
                self.assertEqual(chosen["SDL12COMPAT_SCALE_METHOD"], "nearest")
                self.assertEqual(chosen["SDL_AUDIODRIVER"], "dummy")
                self.assertEqual(chosen["cwd"], os.path.join(installed.root, "share/gandrel"))

    def test_where_the_layer_cannot_draw_the_classic_library_plays_and_says_so(self):
        cases = [
            ("a screen of 8 bits", "classic the screen has 8 bits a pixel, and SDL 2 draws on 15 or more\n", 3),
            ("no window", "classic SDL 2 cannot draw a window here: Couldn't find matching render driver\n", 3),
            ("SDL 2 crashed", "", "SEGV"),
        ]
        for name, answer, probe_status in cases:
            with self.subTest(case=name):
                installed = self.installed(answer, probe_status)
                status, errors, chosen, runs = installed.run({"DISPLAY": ":9"})
                self.assertEqual((status, runs), (0, 1))
                self.assertRegex(errors, CLASSIC_LINE)
                if answer:
                    self.assertIn(answer.split(" ", 1)[1].strip(), errors)
                for variable in ("LD_LIBRARY_PATH", "SDL12COMPAT_WINDOW_SCALING") + tuple(SOFTWARE):
                    self.assertNotIn(variable, chosen)

    def test_a_crash_on_wayland_alone_is_said_and_ends_with_status_1(self):
        # SDL 2 before 2.30 crashes in SDL_Init where a compositor offers no seat, and the
        # classic library has no Wayland driver to fall back on.
        installed = self.installed("", "SEGV")
        status, errors, chosen, runs = installed.run({"WAYLAND_DISPLAY": "wayland-9"})
        self.assertEqual((status, runs, chosen), (1, 1, {}))
        self.assertEqual(len(errors.splitlines()), 1, errors)
        self.assertIn("SDL 2 before 2.30", errors)
        self.assertIn("no seat", errors)

    def test_a_refused_display_is_asked_three_times_more_then_left_to_the_game(self):
        installed = self.installed("", 1)
        status, errors, chosen, runs = installed.run({"DISPLAY": ":9"})
        self.assertEqual((status, errors, runs), (0, "", 4))
        self.assertEqual(chosen["LD_LIBRARY_PATH"], installed.layer)
        self.assertNotIn("SDL12COMPAT_WINDOW_SCALING", chosen)

    def test_the_probe_is_asked_only_of_the_displays_the_game_asks_for(self):
        cases = [
            ("no display", {}, 0),
            ("a driver of the player's", {"DISPLAY": ":9", "SDL_VIDEODRIVER": "dummy"}, 0),
            # An empty SDL_VIDEODRIVER names no driver: it is unset for the game too.
            ("an empty SDL_VIDEODRIVER", {"DISPLAY": ":9", "SDL_VIDEODRIVER": ""}, 1),
            ("x11 named", {"DISPLAY": ":9", "SDL_VIDEODRIVER": "x11"}, 1),
        ]
        for name, env, expected_runs in cases:
            with self.subTest(case=name):
                installed = self.installed("scale 2\nscaling software\n")
                status, errors, chosen, runs = installed.run(env)
                self.assertEqual((status, errors, runs), (0, "", expected_runs))
                if env.get("SDL_VIDEODRIVER") == "":
                    self.assertNotIn("SDL_VIDEODRIVER", chosen)

    def test_a_size_asked_for_without_the_layer_is_said_to_be_out_of_reach(self):
        # The menu's "Window at 2x": a size only the layer can give.
        installed = self.installed("scale 4\nscaling software\n", layer=False)
        status, errors, chosen, runs = installed.run({"DISPLAY": ":9", "SDL12COMPAT_WINDOW_SCALING": "2"})
        self.assertEqual((status, runs), (0, 0))
        self.assertEqual(errors, "gandrel: SDL12COMPAT_WINDOW_SCALING=2 needs SDL 1.2's compatibility"
                                 " layer (libsdl1.2-compat), which is not in use: the window stays 320x240\n")
        self.assertNotIn("LD_LIBRARY_PATH", chosen)
        status, errors, chosen, runs = installed.run({"DISPLAY": ":9"})
        self.assertEqual((status, errors), (0, ""), "nothing to say when no size was asked for")


class RealProbe(unittest.TestCase):
    """The real probe on SDL 2, asked about X servers of several sizes, depths and work areas."""

    def choose(self, size, depth=24, work_areas=None, desktop=None):
        screen = XServer(size, depth)
        self.addCleanup(screen.stop)
        root = screen.display.screen().root
        if work_areas is not None:
            flat = [n for area in work_areas for n in area]
            root.change_property(screen.display.intern_atom("_NET_WORKAREA"), Xatom.CARDINAL, 32, flat)
        if desktop is not None:
            root.change_property(screen.display.intern_atom("_NET_CURRENT_DESKTOP"), Xatom.CARDINAL, 32,
                                 [desktop])
        screen.display.sync()
        installed = Installed()
        self.addCleanup(installed.remove)
        return installed.run({"DISPLAY": screen.name})

    def test_the_scale_that_fits_the_screen_and_its_work_area(self):
        cases = [
            ("1920x1080", "1920x1080", {}, "4"),
            ("1366x768", "1366x768", {}, "2"),
            ("3840x2160", "3840x2160", {}, "8"),
            ("640x480", "640x480", {}, "1"),
            ("a 16-bit screen", "1366x768", {"depth": 16}, "2"),
            # Panels: the work area of the desktop in view, the second of two.
            ("the work area in view", "1920x1080",
             {"work_areas": [(0, 0, 1920, 1080), (0, 40, 1920, 960)], "desktop": 1}, "3"),
            ("a desktop index past the work areas", "1920x1080",
             {"work_areas": [(0, 0, 1920, 1080), (0, 40, 1920, 960)], "desktop": 7}, "4"),
            # Any client may set one: it was once taken for a screen 99999999 wide.
            ("a bogus work area", "1920x1080", {"work_areas": [(0, 0, 99999999, 99999999)]}, "4"),
        ]
        for name, size, settings, scale in cases:
            with self.subTest(case=name):
                status, errors, chosen, _ = self.choose(size, **settings)
                self.assertEqual((status, errors), (0, ""))
                self.assertEqual(chosen.get("SDL12COMPAT_WINDOW_SCALING"), scale)
                # No graphics card here: SDL 2's software renderer into a plain X image, of the
                # server's 32-bit visual.
                for variable, value in SOFTWARE.items():
                    self.assertEqual(chosen.get(variable), value, variable)
                self.assertRegex(chosen.get("SDL_VIDEO_X11_VISUALID", ""), r"^0x[0-9a-f]+$")

    def test_a_wayland_compositor_with_no_seat_is_said_and_ends_with_status_1(self):
        # Weston's headless compositor offers no seat, and SDL 2.26 crashes in SDL_Init there.
        if shutil.which("weston") is None:
            cannot_run(self, "no Wayland compositor (weston) here")
        runtime = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, runtime)
        env = {"XDG_RUNTIME_DIR": runtime}
        compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--socket=gandrel-test", "--idle-time=0"],
            env=dict(os.environ, **env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(compositor.wait)
        self.addCleanup(compositor.kill)
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(runtime, "gandrel-test")) and time.monotonic() < deadline:
            time.sleep(0.1)
        installed = Installed()
        self.addCleanup(installed.remove)
        status, errors, chosen, _ = installed.run(dict(env, WAYLAND_DISPLAY="gandrel-test"))
        self.assertEqual((status, chosen), (1, {}), errors)
        self.assertEqual(len(errors.splitlines()), 1, errors)
        self.assertIn("SDL 2 crashed opening the display on Wayland", errors)

    def test_an_8_bit_screen_plays_on_the_classic_library(self):
        status, errors, chosen, _ = self.choose("1024x768", depth=8)
        self.assertEqual(status, 0)
        self.assertRegex(errors, CLASSIC_LINE)
        self.assertIn("8 bits a pixel", errors)
        self.assertNotIn("LD_LIBRARY_PATH", chosen)


if __name__ == "__main__":
    main()
