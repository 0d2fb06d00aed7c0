#!/usr/bin/python3
"""End-to-end tests: the real game binary in a real X server, driven as a player drives it.

Environment: GANDREL_BUILD_DIR (the build folder), GANDREL_SDL ("classic" or "compat"),
and optionally GANDREL_PICTURES, a folder to save the title, play and game-over pictures in.
No assertion depends on a stopwatch: waits are generous, then the order of what was seen
is checked.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outcome import cannot_run, main  # noqa: E402
from xgame import (  # noqa: E402
    BUILD,
    GAME,
    LIBRARY,
    PAUSED,
    PHASE_CAPTIONS,
    Elsewhere,
    Game,
    Hover,
    XServer,
    connect,
    craft_top,
    library_environment,
    managed_server,
    server,
    stop_server,
    wait_craft_below,
)
from window_icon import icon_differences, png_size, read_png, window_icon  # noqa: E402
from Xlib import X  # noqa: E402

PICTURES = os.environ.get("GANDREL_PICTURES")

tearDownModule = stop_server


def save_picture(picture, name):
    if PICTURES:
        os.makedirs(PICTURES, exist_ok=True)
        picture.save_png(os.path.join(PICTURES, name + ".png"))


class GameCase(unittest.TestCase):
    def start(self, command=None, cwd=BUILD, extra_env=None):
        game = Game(server(), command or [GAME], cwd, LIBRARY, extra_env)
        self.addCleanup(game.kill)
        return game

    def first_play_picture(self, game):
        """A picture of play, once its caption is up. The frame that sets the caption still
        draws the title and drops keys; on a busy machine it may stay on the screen a while."""
        game.wait_caption("score: 0")
        deadline = time.monotonic() + 10
        while True:
            picture = game.screenshot()
            if picture.coloured(0, 0, 120, 240) or time.monotonic() > deadline:
                return picture
            time.sleep(0.01)

    def assertClosesCleanly(self, game):
        status = game.close()
        self.assertEqual(status, 0, game.stderr())
        self.assertEqual(game.stdout(), "")
        print("closed in %.2f s" % game.close_seconds, file=sys.stderr)


class StartUp(GameCase):
    def test_title_then_play_then_the_score_counts(self):
        game = self.start()
        self.assertEqual(game.caption(), "gandrel by mostavin")
        time.sleep(1.0)  # well inside the title's 2.6 seconds
        title = game.screenshot()
        self.assertEqual(game.caption(), "gandrel by mostavin", "still the title")
        save_picture(title, "title")
        self.assertEqual((title.width, title.height), (320, 240))
        # The strip covers x 152 to 167 from top to bottom, on white.
        self.assertEqual(len(title.coloured(152, 0, 168, 240)), 16 * 240)
        self.assertEqual(title.coloured(0, 0, 152, 240), [])
        self.assertEqual(title.coloured(168, 0, 320, 240), [])

        play = self.first_play_picture(game)
        # The craft at the top-left, on white; the tunnel is only just coming in on the right.
        craft = play.coloured(0, 0, 120, 240)
        self.assertTrue(craft, "the craft is drawn")
        self.assertLessEqual(max(x for x, _ in craft), 15)
        self.assertLessEqual(max(y for _, y in craft), 150, "it has only begun to fall")

        game.wait_caption("score: 1")
        self.assertEqual(game.captions[:3], ["gandrel by mostavin", "score: 0", "score: 1"])
        self.assertClosesCleanly(game)


class Keys(GameCase):
    def test_right_moves_the_craft_and_up_keeps_it_from_falling(self):
        game = self.start()
        self.first_play_picture(game)
        game.key_down("Up")
        game.key_down("Right")
        time.sleep(0.4)
        picture = game.screenshot()
        game.key_up("Right")
        game.key_up("Up")
        # The tunnel, coming in from the right, reaches x 200 only a second into play.
        craft = picture.coloured(0, 0, 200, 240)
        self.assertTrue(craft)
        self.assertGreater(min(x for x, _ in craft), 16, "the craft moved right")
        # Up held: at the top edge, where a move that would leave the screen is undone
        # whole, so the craft can rest up to 3 rows below it.
        self.assertLess(max(y for _, y in craft), 16 + 3, "up held: still on the top rows")
        self.assertClosesCleanly(game)


class Steering(GameCase):
    def test_tapping_up_keeps_the_craft_in_the_first_passage(self):
        game = self.start()
        game.wait_caption("score: 0")
        hover = Hover(game)
        keep = hover.until("score: 3", keep_at="score: 2")
        hover.let_go()
        if keep is not None:
            save_picture(keep, "play")
        self.assertEqual(game.captions[-4:], ["score: 0", "score: 1", "score: 2", "score: 3"])
        self.assertFalse([c for c in game.captions if c.startswith("game over")], game.captions)
        self.assertClosesCleanly(game)


class HeldKeys(GameCase):
    """What the player's fingers do: keys held into a game, across a focus round trip and
    through a stall. Without Up the craft falls some 40 rows in its first second of play,
    and about 150 in its second; with Up it keeps to the top rows."""

    def up_held(self, from_the_title=False):
        game = self.start()
        if not from_the_title:
            game.wait_caption("score: 0")
        game.key_down("Up")
        self.addCleanup(game.key_up, "Up")
        game.wait_caption("score: 0")
        return game

    def top_after(self, game, seconds):
        """The craft's top row after a while; 240 once it has sunk out of sight."""
        time.sleep(seconds)
        top = craft_top(game.screenshot())
        return 240 if top is None else top

    def test_up_held_from_the_title_keeps_the_craft_up_from_the_first_play_frame(self):
        game = self.up_held(from_the_title=True)
        self.assertLess(self.top_after(game, 1.0), 16)
        self.assertClosesCleanly(game)

    def focus_round_trip(self, let_go):
        game = self.up_held()
        self.assertLess(self.top_after(game, 0.3), 16)
        other = Elsewhere(game)
        self.addCleanup(other.destroy)
        other.take_focus()
        game.wait_caption(PAUSED)
        if let_go:
            game.key_up("Up")  # the release goes to the other window
        game.focus()
        if let_go:
            # Back with no arrow held, the game waits for one; a tap of Down goes on.
            time.sleep(0.3)
            self.assertEqual(game.caption(), PAUSED)
            game.key_down("Down")
            game.key_up("Down")
        # Up still held counts as the press that goes on.
        game.wait_caption("score: 0")
        return game

    def test_up_held_through_a_focus_round_trip_keeps_steering(self):
        game = self.focus_round_trip(let_go=False)
        self.assertLess(self.top_after(game, 1.2), 16)
        self.assertClosesCleanly(game)

    def test_up_let_go_while_the_focus_is_away_stops_steering(self):
        game = self.focus_round_trip(let_go=True)
        self.assertTrue(wait_craft_below(game, 60), "the craft falls")
        self.assertClosesCleanly(game)

    def test_up_let_go_while_another_program_grabs_the_keyboard_stops_steering(self):
        # A window manager's menu, a launcher or a screen locker: another client holds the
        # keyboard while the key is let go, so the release goes to it, then lets go.
        game = self.up_held()
        self.assertLess(self.top_after(game, 0.3), 16)
        other = connect(game.server.name)
        try:
            status = other.screen().root.grab_keyboard(
                False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime
            )
            other.sync()
            self.assertEqual(status, X.GrabSuccess)
            time.sleep(0.2)
            game.key_up("Up")
            time.sleep(0.2)
            other.ungrab_keyboard(X.CurrentTime)
            other.sync()
        finally:
            other.close()
        self.assertTrue(wait_craft_below(game, 60), "the release was seen: it falls")
        self.assertClosesCleanly(game)

    def test_a_release_arrives_during_a_stall_behind_a_fast_mouse(self):
        game = self.up_held()
        self.assertLess(self.top_after(game, 0.3), 16)
        os.kill(game.process.pid, signal.SIGSTOP)
        try:
            game.move_mouse(600)
            game.key_up("Up")
            time.sleep(0.3)
        finally:
            os.kill(game.process.pid, signal.SIGCONT)
        self.assertTrue(wait_craft_below(game, 60), "the release was seen: it falls")
        self.assertClosesCleanly(game)


class CrashAndRestart(GameCase):
    def test_left_alone_the_craft_crashes_the_tunnel_closes_and_a_game_restarts(self):
        game = self.start()
        game.wait_caption("score: 0")
        game.wait_caption("game over! your score: 1")
        closing = game.screenshot()
        time.sleep(1.0)
        closer = game.screenshot()
        save_picture(closer, "game-over")
        white_then = 320 * 240 - len(closing.coloured(0, 0, 320, 240))
        white_later = 320 * 240 - len(closer.coloured(0, 0, 320, 240))
        self.assertLess(white_later, white_then, "the passages are closing")
        game.wait_caption("score: 0")
        self.assertEqual(
            game.captions[-3:], ["score: 1", "game over! your score: 1", "score: 0"]
        )
        self.assertClosesCleanly(game)


class Closing(GameCase):
    def test_closing_the_window_ends_the_run_in_every_phase(self):
        for phase, caption in PHASE_CAPTIONS:
            with self.subTest(phase=phase):
                game = self.start()
                game.wait_caption(caption)
                self.assertClosesCleanly(game)


class Failures(GameCase):
    def test_an_unknown_video_driver_is_reported(self):
        env = dict(os.environ, SDL_VIDEODRIVER="no-such-driver", SDL_AUDIODRIVER="dummy")
        env.update(library_environment(LIBRARY))
        result = subprocess.run([GAME], cwd=BUILD, env=env, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stdout.decode().startswith("Unable to initialize SDL: "))
        self.assertEqual(result.stdout.decode().count("\n"), 1)

    def test_a_missing_sprite_sheet_gives_a_white_playable_game(self):
        empty = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, empty)
        game = self.start(cwd=empty)
        time.sleep(0.5)
        self.assertEqual(game.screenshot().coloured(0, 0, 320, 240), [], "white title")
        game.wait_caption("score: 0")
        self.assertEqual(game.screenshot().coloured(0, 0, 320, 240), [], "white play")
        game.wait_caption("score: 1")
        self.assertClosesCleanly(game)
        self.assertEqual(
            game.stderr().splitlines(),
            ["gandrel: cannot load sprites.bmp: Couldn't open sprites.bmp: No such file or directory"],
        )


class ClosedStreams(GameCase):
    """Started with standard descriptors closed, as some launchers start programs, the game
    plays and closes as ever: no file or connection of its own takes their numbers."""

    CASES = {
        "standard error closed, no sheet": ("2>&-", False),
        "standard error closed, with the sheet": ("2>&-", True),
        "all three closed, no sheet": ("<&- >&- 2>&-", False),
    }

    def test_the_game_plays_and_closes_with_standard_streams_closed(self):
        for name, (redirections, sheet) in self.CASES.items():
            with self.subTest(case=name):
                folder = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, folder)
                if sheet:
                    shutil.copy(os.path.join(BUILD, "sprites.bmp"), folder)
                command = ["sh", "-c", 'exec "$0" ' + redirections, GAME]
                game = Game(server(), command, folder, LIBRARY)
                # Ended with its own case, so that a game left frozen cannot stand in for the
                # next one's window.
                try:
                    # The missing sheet's line comes before the title; the caption moving on
                    # shows that the game got past it.
                    game.wait_caption("score: 0")
                    self.assertClosesCleanly(game)
                finally:
                    game.kill()


def desktop_entry(path):
    """The keys of a desktop entry's main group."""
    entry = {}
    with open(path) as f:
        for line in f:
            key, equals, value = line.strip().partition("=")
            if equals:
                entry[key] = value
    return entry


class Installed(GameCase):
    def test_the_installed_command_starts_the_game_from_anywhere_with_its_icon(self):
        prefix = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, prefix)
        # Someone else's file, in a folder the install shares with it.
        os.makedirs(os.path.join(prefix, "share", "applications"))
        theirs = os.path.join(prefix, "share", "applications", "theirs.desktop")
        open(theirs, "w").close()
        subprocess.run(
            ["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True
        )
        share = os.path.join(prefix, "share")
        for part in [
            "applications/gandrel.desktop",
            "metainfo/org.gandrel.gandrel.metainfo.xml",
            "man/man6/gandrel.6",
        ]:
            self.assertTrue(os.path.isfile(os.path.join(share, part)), part)
        for size in (16, 32, 48, 64, 128, 256):
            icon = os.path.join(share, "icons/hicolor/%dx%d/apps/gandrel.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size), icon)
        elsewhere = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, elsewhere)
        game = self.start([os.path.join(prefix, "bin", "gandrel")], cwd=elsewhere)
        time.sleep(1.0)
        self.assertEqual(len(game.screenshot().coloured(152, 0, 168, 240)), 16 * 240, "the sheet")
        # The desktop finds the game's window by its class, and shows the game's icon on it.
        entry = desktop_entry(os.path.join(share, "applications/gandrel.desktop"))
        self.assertEqual(game.window.get_wm_class()[1], entry["StartupWMClass"])
        wanted = read_png(os.path.join(share, "icons/hicolor/32x32/apps/gandrel.png"))
        self.assertEqual(icon_differences(window_icon(game.display, game.window), wanted), [])
        self.assertClosesCleanly(game)
        self.assertEqual(game.stderr(), "")

        # The uninstall takes away every file and every folder it leaves empty, and no more.
        subprocess.run(["cmake", "-P", os.path.join(BUILD, "uninstall.cmake")], check=True,
                       capture_output=True)
        left = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                      for folder, folders, files in os.walk(prefix) for name in folders + files)
        self.assertEqual(left, ["share", "share/applications", "share/applications/theirs.desktop"])


class Fullscreen(GameCase):
    """F11 under a window manager: fullscreen with the picture at the largest whole scale the
    library can give, centred on black, and back to the window as it was."""

    def picture_bounds(self, screen):
        """The rectangle of the screen that is not black: the game's picture."""
        root = screen.display.screen().root
        geometry = root.get_geometry()
        image = root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        data = bytes(image.data) if not isinstance(image.data, bytes) else image.data
        lit = [(i // 4 % geometry.width, i // 4 // geometry.width)
               for i in range(0, len(data), 4) if data[i:i + 3] != b"\0\0\0"]
        xs = [x for x, _ in lit]
        ys = [y for _, y in lit]
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if lit else None

    def test_f11_makes_the_window_fullscreen_and_back(self):
        screen = managed_server(self, "1000x700")
        if screen is None:
            cannot_run(self, "no window manager (openbox) to make a window fullscreen")
        # On the layer, the way the gandrel command has it draw without a graphics card: SDL 2's
        # software renderer, which the layer scales the picture with.
        software = {"SDL12COMPAT_OPENGL_SCALING": "0", "SDL_RENDER_DRIVER": "software",
                    "SDL_FRAMEBUFFER_ACCELERATION": "0"}
        game = Game(screen, [GAME], BUILD, LIBRARY, software if LIBRARY == "compat" else {})
        self.addCleanup(game.kill)
        game.wait_caption("score: 0")
        size = game.window.get_geometry()
        # 1000x700 takes the picture twice (640x480) on the layer, and the classic library centres
        # it at its own size.
        scale = 2 if LIBRARY == "compat" else 1
        wanted = ((1000 - 320 * scale) // 2, (700 - 240 * scale) // 2)
        wanted += (wanted[0] + 320 * scale, wanted[1] + 240 * scale)
        bounds = None
        for _ in range(2):
            game.key_down("F11")
            game.key_up("F11")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                bounds = self.picture_bounds(screen)
                if bounds == wanted:
                    break
                time.sleep(0.2)
            self.assertEqual(bounds, wanted, "the picture at %dx, centred on black" % scale)
            # And back, the window as it was.
            game.key_down("F11")
            game.key_up("F11")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                now = game.window.get_geometry()
                if (now.width, now.height) == (size.width, size.height) and \
                        self.picture_bounds(screen) != wanted:
                    break
                time.sleep(0.2)
            self.assertEqual((now.width, now.height), (size.width, size.height))
        self.assertEqual(game.close(), 0, game.stderr())
        self.assertEqual((game.stdout(), game.stderr()), ("", ""))


class PlayScript(GameCase):
    """The README's first command, scripts/play.sh, starts the game as the installed command does:
    scaled through the compatibility layer to the screen, with no sound, and leaves nothing in
    the home or temporary folders."""

    def test_play_starts_the_game_as_the_installed_command_does(self):
        if LIBRARY != "compat":
            self.skipTest("once is enough: the script chooses the library itself")
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        if os.path.realpath(os.path.join(source, "build")) != os.path.realpath(BUILD):
            self.skipTest("the script plays the source tree's build/, not this build")
        screen = XServer("1920x1080")
        self.addCleanup(screen.stop)
        home = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, home)
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        env = {"HOME": home, "TMPDIR": scratch, "PATH": os.environ["PATH"]}
        command = ["env", "-u", "SDL_AUDIODRIVER", "-u", "SDL_VIDEODRIVER", "-u", "LD_PRELOAD",
                   os.path.join(source, "scripts", "play.sh")]
        game = Game(screen, command, "/", None, env)
        self.addCleanup(game.kill)
        geometry = game.window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (1280, 960), "4x on a 1920x1080 screen")
        game.wait_caption("score: 0")
        self.assertEqual(game.close(), 0, game.stderr())
        self.assertNotIn("ALSA", game.stderr())
        self.assertEqual(game.stderr().splitlines(), ["Building the game in build/ ..."])
        self.assertEqual((os.listdir(home), os.listdir(scratch)), ([], []))


if __name__ == "__main__":
    main()
