#!/usr/bin/python3
"""The Debian package as a player gets it: scripts/package.sh builds it (lintian-clean of
errors, or the script fails), its contents and metadata are checked, another build of the same
source elsewhere gives the same bytes, and a new release reaches every file that names the
version. Then, as root, holding a lock against other runs of this test on the machine, and
where gandrel is not installed yet, it is installed with apt, played from /usr/games on both
SDL 1.2 libraries and at the window sizes the gandrel command picks for a 1920x1080 screen,
and removed, leaving nothing behind.

Environment: GANDREL_SOURCE_DIR (the source tree; by default the one holding this file);
GANDREL_PACKAGE_SCREENSHOT, a PNG to keep the scaled window's picture in.
"""
import configparser
import datetime
import fcntl
import io
import os
import pwd
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outcome import cannot_run, main  # noqa: E402
from window_icon import icon_differences, png_size, read_png, window_icon  # noqa: E402
from xgame import CLASSIC_LIBRARY, COMPAT_LIBRARY, SYSTEM_LIBRARIES, Game, XServer, server, stop_server  # noqa: E402
from Xlib import Xatom  # noqa: E402

SOURCE = os.environ.get(
    "GANDREL_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
)
ICON_SIZES = (16, 32, 48, 64, 128, 256)
FILES = [
    "usr/games/gandrel",
    "usr/games/gandrel-replay",
    "usr/libexec/gandrel/gandrel",
    "usr/libexec/gandrel/gandrel-probe",
    "usr/libexec/gandrel/gandrel-replay",
    "usr/share/man/man6/gandrel-replay.6.gz",
    "usr/share/games/gandrel/sprites.bmp",
    "usr/share/applications/gandrel.desktop",
    "usr/share/metainfo/org.gandrel.gandrel.metainfo.xml",
    "usr/share/man/man6/gandrel.6.gz",
    "usr/share/doc/gandrel/copyright",
    "usr/share/doc/gandrel/changelog.gz",
] + ["usr/share/icons/hicolor/%dx%d/apps/gandrel.png" % (s, s) for s in ICON_SIZES]
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q"]
# Other engineers' runs of this test install the same package on the same machine.
LOCK = "/var/lock/gandrel-package-test.lock" if os.path.isdir("/var/lock") else "/tmp/gandrel-package-test.lock"
LOCK_SECONDS = 600
TITLE = "gandrel by mostavin"
# The default PATH of a Debian login, which has /usr/games in it.
LOGIN_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"

tearDownModule = stop_server


def run(command, **keys):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **keys)


def installed(package):
    status = run(["dpkg-query", "-W", "-f=${Status}", package]).stdout
    return "install ok installed" in status


def under_umask_077():
    """A builder who keeps their files to themselves: the package must not take after them."""
    os.umask(0o077)


def build_package(tree, **keys):
    """Runs a source tree's scripts/package.sh under umask 077; the path of the package it
    made."""
    built = run([os.path.join(tree, "scripts", "package.sh")], preexec_fn=under_umask_077, **keys)
    if built.returncode != 0:
        raise AssertionError("package.sh in %s failed:\n%s" % (tree, built.stderr))
    return built.stdout.strip().splitlines()[-1]


def time_stamps(deb):
    """Every time stamp in a package: its ar members', and its control and data files'."""
    stamps = {}
    with open(deb, "rb") as f:
        data = f.read()
    offset = 8  # past "!<arch>\n"
    while offset + 60 <= len(data):
        name = data[offset : offset + 16].decode().strip()
        stamps["ar:" + name] = int(data[offset + 16 : offset + 28])
        offset += 60 + int(data[offset + 48 : offset + 58])
        offset += offset % 2
    for part in ("--ctrl-tarfile", "--fsys-tarfile"):
        archive = subprocess.run(["dpkg-deb", part, deb], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            for member in tar.getmembers():
                stamps[part[2:6] + ":" + member.name] = member.mtime
    return stamps


def copy_source(destination):
    """The source tree without its build folders and history, every file freshly written."""
    top = os.path.realpath(SOURCE)
    shutil.copytree(
        top,
        destination,
        copy_function=shutil.copy,
        ignore=lambda folder, names: [n for n in names if os.path.realpath(folder) == top
                                      and (n.startswith("build") or n == ".git")],
    )


def add_release(tree):
    """Adds a release at the top of the tree's history, a day after the newest: its version."""
    path = os.path.join(tree, "packaging", "releases.txt")
    with open(path) as f:
        text = f.read()
    newest = re.search(r"^(\d+)\.(\d+)\.(\d+) (\d{4}-\d\d-\d\d)", text, re.MULTILINE)
    version = "%s.%s.%d" % (newest.group(1), newest.group(2), int(newest.group(3)) + 1)
    day = datetime.date.fromisoformat(newest.group(4)) + datetime.timedelta(days=1)
    entry = "%s %s\n  * A release made by the package test.\n\n" % (version, day.isoformat())
    with open(path, "w") as f:
        f.write(text[: newest.start()] + entry + text[newest.start() :])
    return version, day.isoformat()


def unpack(deb):
    tree = tempfile.mkdtemp()
    subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
    return tree


def read(tree, path):
    with open(os.path.join(tree, path), "rb") as f:
        data = f.read()
    if path.endswith(".gz"):
        data = subprocess.run(["gzip", "-dc"], input=data, capture_output=True, check=True).stdout
    return data.decode()


def release_history(metainfo):
    return re.findall(r'<release version="([^"]+)" date="([^"]+)"', metainfo)


def hold_lock(test):
    """Takes the machine's lock on installing this package, released when the test ends."""
    # O_NOFOLLOW: root opens a fixed name, which must not be a link someone else laid.
    descriptor = os.open(LOCK, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
    test.addCleanup(os.close, descriptor)
    deadline = time.monotonic() + LOCK_SECONDS
    while True:
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return
        except BlockingIOError:
            if time.monotonic() > deadline:
                raise AssertionError("another run held %s for %d s" % (LOCK, LOCK_SECONDS))
            time.sleep(1)


def title_picture(game):
    """The title's picture, taken once its strip is drawn and while the caption still says the
    title, at whatever scale the window has."""
    scale = game.window.get_geometry().width // 320
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        picture = game.screenshot()
        strip = picture.coloured(152 * scale, 0, 168 * scale, 240 * scale)
        if game.caption() != TITLE:
            raise AssertionError("the title ended before its strip was seen; captions %r" % game.captions)
        if len(strip) == 16 * 240 * scale * scale:
            return picture
        time.sleep(0.05)
    raise AssertionError("the title strip never showed in full")


def shrunk(picture, scale):
    """A picture scaled up by whole pixels, back at 1x: the colour of each block of scale x
    scale pixels, or None for a block whose pixels differ (as smoothing would make them)."""
    blocks = []
    for y in range(0, picture.height, scale):
        for x in range(0, picture.width, scale):
            colours = {picture.rgb(x + i, y + j) for j in range(scale) for i in range(scale)}
            blocks.append(colours.pop() if len(colours) == 1 else None)
    return blocks


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The time the package's stamps should have, read before it is built.
        cls.epoch = os.environ.get("SOURCE_DATE_EPOCH") or run(
            ["git", "-C", SOURCE, "log", "-1", "--format=%ct"]).stdout.strip()
        # Built under umask 077, as a builder who keeps their files to themselves would: such a
        # package once installed folders no one else could enter.
        built = run([os.path.join(SOURCE, "scripts", "package.sh")], preexec_fn=under_umask_077)
        if built.returncode != 0:
            raise AssertionError("package.sh failed:\n" + built.stderr)
        cls.deb = built.stdout.strip().splitlines()[-1]
        cls.lintian = built.stderr
        cls.tree = unpack(cls.deb)
        listing = run(["dpkg-deb", "-c", cls.deb]).stdout.splitlines()
        cls.listing = [line.split()[5][2:] for line in listing]
        cls.owners = {line.split()[1] for line in listing}
        cls.modes = {line.split()[5][2:]: line.split()[0] for line in listing}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def field(self, name, deb=None):
        return run(["dpkg-deb", "-f", deb or self.deb, name]).stdout.strip()

    def test_name_contents_and_layout(self):
        version = self.field("Version")
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), "gandrel_%s_%s.deb" % (version, architecture))
        for path in FILES:
            self.assertIn(path, self.listing)
        self.assertEqual(self.owners, {"root/root"})
        # Every folder open to all, every file readable by all, the programs runnable by all.
        programs = {"usr/games/gandrel", "usr/libexec/gandrel/gandrel",
                    "usr/libexec/gandrel/gandrel-probe", "usr/libexec/gandrel/gandrel-replay"}
        for path, mode in self.modes.items():
            wanted = ("drwxr-xr-x" if mode[0] == "d" else "lrwxrwxrwx" if mode[0] == "l"
                      else "-rwxr-xr-x" if path.rstrip("/") in programs else "-rw-r--r--")
            self.assertEqual(mode, wanted, path)
        self.assertEqual([p for p in self.listing if not p.startswith("usr/")], [])
        for size in ICON_SIZES:
            icon = os.path.join(self.tree, "usr/share/icons/hicolor/%dx%d/apps/gandrel.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size))
        print(self.lintian, file=sys.stderr)

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "gandrel")
        self.assertEqual(self.field("Section"), "games")
        # Either SDL 1.2 library satisfies it; libsdl1.2-compat-shim provides libsdl1.2debian.
        self.assertRegex(self.field("Depends"), r"libsdl1\.2debian \(>= [^)]+\) \| libsdl1\.2-compat(,|$)")
        # The compatibility layer scales the window, to a size its own SDL 2 measures.
        self.assertEqual(self.field("Recommends"), "libsdl1.2-compat")

    def test_licence(self):
        copyright = read(self.tree, "usr/share/doc/gandrel/copyright")
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright, r"\nFiles: \*\nCopyright: \d{4} mostavin\nLicense: Expat\n")
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            licence = f.read()
        # The standalone paragraph holds the LICENSE's text, as the format folds it.
        text = licence[licence.index("Permission") :].strip().replace("\n\n", "\n.\n")
        self.assertIn("\nLicense: Expat\n " + text.replace("\n", "\n ") + "\n", copyright)
        metainfo = read(self.tree, "usr/share/metainfo/org.gandrel.gandrel.metainfo.xml")
        self.assertIn("<metadata_license>MIT</metadata_license>", metainfo)
        self.assertIn("<project_license>MIT</project_license>", metainfo)

    def test_desktop_entry_metadata_and_manual_page_are_valid(self):
        share = os.path.join(self.tree, "usr/share")
        desktop = run(["desktop-file-validate", os.path.join(share, "applications/gandrel.desktop")])
        self.assertEqual((desktop.returncode, desktop.stdout), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(share, "applications/gandrel.desktop"))
        self.assertEqual(entry["Desktop Entry"]["Exec"], "gandrel")
        actions = entry["Desktop Entry"]["Actions"].rstrip(";").split(";")
        self.assertEqual(
            [entry["Desktop Action " + a]["Exec"] for a in actions],
            ["env SDL12COMPAT_WINDOW_SCALING=%d gandrel" % n for n in (1, 2, 3)],
        )
        metainfo = os.path.join(share, "metainfo/org.gandrel.gandrel.metainfo.xml")
        appstream = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(appstream.returncode, 0, appstream.stdout)
        with open(metainfo) as f:
            text = f.read()
        self.assertRegex(text, r'<release version="%s" date="\d{4}-\d\d-\d\d"' % re.escape(self.field("Version")))
        self.assertRegex(text, r"<screenshot type=\"default\">\s*<caption>[^<]+</caption>\s*<image")
        manual = run(
            ["man", "--warnings", "-l", os.path.join(share, "man/man6/gandrel.6.gz")],
            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"),
        )
        self.assertEqual((manual.returncode, manual.stderr), (0, ""))
        # A path broken at one of its hyphens cannot be copied from the page.
        self.assertEqual([line for line in manual.stdout.splitlines() if re.search(r"/\S*[-\u2010]$", line)], [])
        page = " ".join(manual.stdout.split())
        for words in ["arrow keys", "title", "game over", "caption", "sprites.bmp", "EXIT STATUS",
                      "--help", "--version", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "LD_PRELOAD",
                      "SDL12COMPAT_WINDOW_SCALING", "SDL12COMPAT_SCALE_METHOD",
                      "SDL12COMPAT_SYNC_TO_VBLANK", "work area", "MIT (Expat)",
                      "F11", CLASSIC_LIBRARY, COMPAT_LIBRARY, "gandrel %s" % self.field("Version")]:
            self.assertIn(words, page)
        replay = run(
            ["man", "--warnings", "-l", os.path.join(share, "man/man6/gandrel-replay.6.gz")],
            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"),
        )
        self.assertEqual((replay.returncode, replay.stderr), (0, ""))
        page = " ".join(replay.stdout.split())
        for words in ["--link URL", "--seed S", "--script", "EXIT STATUS", "link to this run", "gandrel(6)"]:
            self.assertIn(words, page)

    def test_help_and_version_answer_without_starting_the_game(self):
        command = os.path.join(self.tree, "usr/games/gandrel")
        windows = len(server().display.screen().root.query_tree().children)
        env = dict(os.environ, DISPLAY=server().name, SDL_VIDEODRIVER="x11")
        answers = {}
        for option in ("--help", "-h", "--version"):
            with self.subTest(option=option):
                # A game started by mistake would stay open until killed at the time-out.
                answer = subprocess.run([command, option], capture_output=True, text=True, timeout=10, env=env)
                self.assertEqual((answer.returncode, answer.stderr), (0, ""))
                answers[option] = answer.stdout
        self.assertEqual(len(server().display.screen().root.query_tree().children), windows)
        self.assertTrue(answers["--help"].startswith("Usage: gandrel [--help | --version]\n"))
        self.assertEqual(answers["-h"], answers["--help"])
        for words in ["arrow keys", "SDL12COMPAT_WINDOW_SCALING", SYSTEM_LIBRARIES + "/libSDL-1.2.so.0", "gandrel(6)"]:
            self.assertIn(words, answers["--help"])
        self.assertLessEqual(max(len(line) for line in answers["--help"].splitlines()), 79)
        self.assertEqual(answers["--version"].splitlines()[0], "gandrel " + self.field("Version"))
        self.assertIn("MIT (Expat)", answers["--version"])

    def test_builds_are_reproducible_and_a_new_release_reaches_every_file(self):
        # Every time stamp is the last commit's, so that a rebuild a minute later is the same.
        stamps = time_stamps(self.deb)
        self.assertEqual(set(stamps.values()), {int(self.epoch)} if self.epoch else {min(stamps.values())})

        # The same source copied to another folder (one with a space in its name), every file
        # written anew, and built from a fresh configuration, started from another folder (as
        # the test's own build was), seconds or minutes after the first: the same bytes. (Same machine, same tools: this does not
        # show that another machine's build would match.) Its history is not copied, so it is
        # given the first build's time.
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        # (A folder with a space in its name once changed the binaries.)
        other = os.path.join(scratch, "else where", "gandrel")
        copy_source(other)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(min(stamps.values())))
        again = build_package(other, cwd="/", env=env)
        with open(self.deb, "rb") as first, open(again, "rb") as second:
            same = first.read() == second.read()
        if not same:
            changed = {k: v for k, v in time_stamps(again).items() if stamps.get(k) != v}
            diff = run(["sh", "-c", "cmp -l \"$0\" \"$1\" | head -20", self.deb, again]).stdout
            self.fail("the second build differs: time stamps %r; bytes\n%s" % (changed, diff))

        # A new release at the top of the history reaches the package's name and version, the
        # manual page, the software centre's entry, the changelog and the command's --version,
        # and the history before it is kept.
        version, day = add_release(other)
        bumped = build_package(other, env=dict(os.environ))
        self.assertEqual(os.path.basename(bumped), os.path.basename(self.deb).replace(self.field("Version"), version))
        self.assertEqual(self.field("Version", bumped), version)
        tree = unpack(bumped)
        self.addCleanup(shutil.rmtree, tree)
        manual = read(tree, "usr/share/man/man6/gandrel.6.gz")
        self.assertIn('\n.TH GANDREL 6 %s "gandrel %s" "Games"\n' % (day, version), manual)
        metainfo = "usr/share/metainfo/org.gandrel.gandrel.metainfo.xml"
        self.assertEqual(release_history(read(tree, metainfo)),
                         [(version, day)] + release_history(read(self.tree, metainfo)))
        changelog = read(tree, "usr/share/doc/gandrel/changelog.gz")
        self.assertTrue(changelog.startswith("gandrel (%s) unstable; urgency=medium\n" % version), changelog)
        self.assertTrue(changelog.endswith("\n\n" + read(self.tree, "usr/share/doc/gandrel/changelog.gz")))
        answer = run([os.path.join(tree, "usr/games/gandrel"), "--version"])
        self.assertEqual(answer.stdout.splitlines()[0], "gandrel " + version)

    def test_installs_plays_from_anywhere_on_both_libraries_and_removes_cleanly(self):
        if os.geteuid() != 0:
            cannot_run(self, "installing needs root")
        hold_lock(self)
        if installed("gandrel"):
            cannot_run(self, "gandrel is installed on this machine already; it is left as it is")
        self.addCleanup(run, APT + ["remove", "gandrel"])
        install = run(APT + ["install", "--no-install-recommends", self.deb])
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        self.assertEqual(run(["man", "-w", "6", "gandrel"]).stdout.strip(), "/usr/share/man/man6/gandrel.6.gz")

        wanted = read_png("/usr/share/icons/hicolor/32x32/apps/gandrel.png")
        elsewhere = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, elsewhere)
        titles = {}
        for library in ("classic", "compat"):
            with self.subTest(library=library):
                # With no sound driver of the player's, on a machine without a sound card: not
                # a line from ALSA, nor a file from a sound server.
                home = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, home)
                command = ["env", "-u", "SDL_AUDIODRIVER", "gandrel"]
                game = Game(server(), command, elsewhere, library, {"PATH": LOGIN_PATH, "HOME": home})
                self.addCleanup(game.kill)
                self.assertEqual(game.caption(), TITLE)
                titles[library] = title_picture(game)
                self.assertEqual(game.window.get_wm_class()[1], "gandrel")
                self.assertEqual(icon_differences(window_icon(game.display, game.window), wanted), [])
                game.wait_caption("score: 0")
                self.assertEqual(game.close(), 0, game.stderr())
                self.assertEqual((game.stdout(), game.stderr()), ("", ""))
                self.assertEqual(os.listdir(home), [])

        # Another user than the one who installed it, as a player is: a package whose folders
        # took the builder's umask 077 would stop here ("can't cd to .../share/games/gandrel").
        with self.subTest(user="nobody"):
            home = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, home)
            nobody = pwd.getpwnam("nobody")
            os.chown(home, nobody.pw_uid, nobody.pw_gid)
            command = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                       "--clear-groups", "gandrel"]
            game = Game(server(), command, "/", None, {"PATH": LOGIN_PATH, "HOME": home})
            self.addCleanup(game.kill)
            self.assertEqual(game.caption(), TITLE)
            game.wait_caption("score: 0")
            self.assertEqual(game.close(), 0, game.stderr())
            self.assertEqual((game.stdout(), game.stderr(), os.listdir(home)), ("", "", []))

        # A run shared from the page, watched with the installed replay tool.
        with self.subTest(tool="gandrel-replay --link"):
            link = "http://127.0.0.1:8080/#run=1.7.420.YWPZCSa.bQjD"
            game = Game(server(), ["gandrel-replay", "--link", link], elsewhere, None, {"PATH": LOGIN_PATH})
            self.addCleanup(game.kill)
            self.assertEqual(game.process.wait(60), 0, game.stderr())
            self.assertEqual(game.stdout(), "0 gandrel by mostavin\n160 score: 0\n260 score: 1\n"
                                            "261 game over! your score: 1\n")
            self.assertEqual(game.stderr(), "")

        # With the compatibility layer's own package alone (no classic library, no drop-in for
        # it), the launcher points the game at that layer. The classic library is hidden from
        # the game only, in a mount namespace of its own.
        with self.subTest(library="compatibility layer alone"):
            hidden = (
                "set -e; mount --make-rprivate /; mkdir {t}/real {t}/lib;"
                " mount --bind {l} {t}/real; cp -as {t}/real/. {t}/lib;"
                " rm -f {t}/lib/libSDL-1.2.so*; mount --bind {t}/lib {l}; exec gandrel"
            ).format(t=elsewhere, l=SYSTEM_LIBRARIES)
            game = Game(server(), ["unshare", "-m", "sh", "-c", hidden], elsewhere, None, {"PATH": LOGIN_PATH})
            self.addCleanup(game.kill)
            net_icon = game.display.intern_atom("_NET_WM_ICON")
            self.assertIsNotNone(game.window.get_full_property(net_icon, 0), "SDL 2 underneath")
            self.assertEqual(icon_differences(window_icon(game.display, game.window), wanted), [])
            self.assertEqual(game.close(), 0, game.stderr())

        self.check_window_sizes(elsewhere, titles.get("classic"))

        remove = run(APT + ["remove", "gandrel"])
        self.assertEqual(remove.returncode, 0, remove.stdout + remove.stderr)
        self.assertFalse(installed("gandrel"))
        left = [p for p in self.listing if os.path.lexists("/" + p) and not os.path.isdir("/" + p)]
        self.assertEqual(left, [])
        for folder in ["/usr/libexec/gandrel", "/usr/share/games/gandrel", "/usr/share/doc/gandrel"]:
            self.assertFalse(os.path.exists(folder), folder)

    def check_window_sizes(self, elsewhere, title_at_1x):
        """The installed command on a 1920x1080 screen, left to choose the library and scale."""
        screen = XServer("1920x1080")
        self.addCleanup(screen.stop)
        root = screen.display.screen().root

        def play(command, extra_env=None, expected=None):
            env = {"PATH": LOGIN_PATH}
            env.update(extra_env or {})
            game = Game(screen, command, elsewhere, None, env)
            self.addCleanup(game.kill)
            geometry = game.window.get_geometry()
            self.assertEqual((geometry.width, geometry.height), expected)
            return game

        # Left alone: the compatibility layer, the largest scale that fits (5x would not), and
        # crisp pixels.
        with self.subTest(window="chosen for the screen"):
            home = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, home)
            game = play(["env", "-u", "SDL_AUDIODRIVER", "gandrel"], {"HOME": home}, (1280, 960))
            picture = title_picture(game)
            if os.environ.get("GANDREL_PACKAGE_SCREENSHOT"):
                picture.save_png(os.environ["GANDREL_PACKAGE_SCREENSHOT"])
            if title_at_1x is not None:
                self.assertEqual(shrunk(picture, 4), shrunk(title_at_1x, 1), "the 1x title, each pixel 4x4")
            self.assertEqual(game.close(), 0, game.stderr())
            self.assertEqual((game.stdout(), game.stderr()), ("", ""))
            self.assertEqual(os.listdir(home), [])

        with self.subTest(window="the player's own scale"):
            game = play(["gandrel"], {"SDL12COMPAT_WINDOW_SCALING": "2"}, (640, 480))
            self.assertEqual(game.close(), 0, game.stderr())

        # A window manager's panels: the work area of the desktop in view (the second of two)
        # less a title bar leaves room for 3x, which the whole screen's height would not.
        with self.subTest(window="fits the work area"):
            workarea = screen.display.intern_atom("_NET_WORKAREA")
            current = screen.display.intern_atom("_NET_CURRENT_DESKTOP")
            root.change_property(workarea, Xatom.CARDINAL, 32, [0, 0, 1920, 1080, 0, 40, 1920, 960])
            root.change_property(current, Xatom.CARDINAL, 32, [1])
            screen.display.sync()
            self.addCleanup(root.delete_property, workarea)
            game = play(["gandrel"], {}, (960, 720))
            self.assertEqual(game.close(), 0, game.stderr())
            root.delete_property(workarea)
            root.delete_property(current)
            screen.display.sync()

        # An X screen of 8 bits, where SDL 2 cannot draw ("Couldn't find matching render
        # driver"): the classic library plays, and the command says why in one line.
        with self.subTest(window="an 8-bit screen"):
            low = XServer("1024x768", 8)
            self.addCleanup(low.stop)
            game = Game(low, ["gandrel"], elsewhere, None, {"PATH": LOGIN_PATH})
            self.addCleanup(game.kill)
            geometry = game.window.get_geometry()
            self.assertEqual((geometry.width, geometry.height), (320, 240))
            game.wait_caption("score: 0")
            self.assertEqual(game.close(), 0, game.stderr())
            self.assertRegex(game.stderr(), r"^gandrel: the screen has 8 bits a pixel, .+: playing on the classic"
                                            r" SDL 1\.2 library, in a 320x240 window\n$")

        # Without the compatibility layer, hidden from the game only, the classic library's
        # window is the game's own size.
        with self.subTest(window="the classic library alone"):
            hidden = (
                "set -e; mount --make-rprivate /; mount -t tmpfs none {};"
                " exec gandrel"
            ).format(os.path.dirname(COMPAT_LIBRARY))
            game = play(["unshare", "-m", "sh", "-c", hidden], {}, (320, 240))
            self.assertEqual(game.close(), 0, game.stderr())
            self.assertEqual(game.stderr(), "")
            # And the menu's "Window at 2x" says why it cannot be had.
            game = play(["unshare", "-m", "sh", "-c", hidden], {"SDL12COMPAT_WINDOW_SCALING": "2"}, (320, 240))
            self.assertEqual(game.close(), 0, game.stderr())
            self.assertIn("SDL12COMPAT_WINDOW_SCALING=2 needs SDL 1.2's compatibility layer", game.stderr())


if __name__ == "__main__":
    main()
