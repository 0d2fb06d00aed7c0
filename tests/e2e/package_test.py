#!/usr/bin/python3
"""The Debian package as a player gets it: scripts/package.sh builds it (lintian-clean of
errors, or the script fails), its contents and metadata are checked, and then, as root on a
machine where it is not installed yet, it is installed with apt, played from /usr/games on
both SDL 1.2 libraries, and removed, leaving nothing behind.

Environment: GANDREL_SOURCE_DIR (the source tree; by default the one holding this file).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xgame import Game, server, stop_server  # noqa: E402
from window_icon import icon_differences, png_size, read_png, window_icon  # noqa: E402

SOURCE = os.environ.get(
    "GANDREL_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
)
ICON_SIZES = (16, 32, 48, 64, 128, 256)
FILES = [
    "usr/games/gandrel",
    "usr/libexec/gandrel/gandrel",
    "usr/share/games/gandrel/sprites.bmp",
    "usr/share/applications/gandrel.desktop",
    "usr/share/metainfo/org.gandrel.gandrel.metainfo.xml",
    "usr/share/man/man6/gandrel.6.gz",
    "usr/share/doc/gandrel/copyright",
    "usr/share/doc/gandrel/changelog.gz",
] + ["usr/share/icons/hicolor/%dx%d/apps/gandrel.png" % (s, s) for s in ICON_SIZES]
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q"]

tearDownModule = stop_server


def run(command, **keys):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **keys)


def installed(package):
    status = run(["dpkg-query", "-W", "-f=${Status}", package]).stdout
    return "install ok installed" in status


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        built = run([os.path.join(SOURCE, "scripts", "package.sh")])
        if built.returncode != 0:
            raise AssertionError("package.sh failed:\n" + built.stderr)
        cls.deb = built.stdout.strip().splitlines()[-1]
        cls.lintian = built.stderr
        cls.tree = tempfile.mkdtemp()
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.tree], check=True)
        listing = run(["dpkg-deb", "-c", cls.deb]).stdout.splitlines()
        cls.listing = [line.split()[5][2:] for line in listing]
        cls.owners = {line.split()[1] for line in listing}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_name_contents_and_layout(self):
        version = self.field("Version")
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), "gandrel_%s_%s.deb" % (version, architecture))
        for path in FILES:
            self.assertIn(path, self.listing)
        self.assertEqual(self.owners, {"root/root"})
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

    def test_desktop_entry_metadata_and_manual_page_are_valid(self):
        share = os.path.join(self.tree, "usr/share")
        desktop = run(["desktop-file-validate", os.path.join(share, "applications/gandrel.desktop")])
        self.assertEqual((desktop.returncode, desktop.stdout), (0, ""))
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
        page = " ".join(manual.stdout.split())
        for words in ["arrow keys", "title", "game over", "caption", "sprites.bmp", "EXIT STATUS",
                      "SDL_VIDEODRIVER", "SDL12COMPAT_WINDOW_SCALING", "SDL12COMPAT_SCALE_METHOD",
                      "SDL12COMPAT_SYNC_TO_VBLANK"]:
            self.assertIn(words, page)

    def test_installs_plays_from_anywhere_on_both_libraries_and_removes_cleanly(self):
        if os.geteuid() != 0:
            self.skipTest("installing needs root")
        if installed("gandrel"):
            self.skipTest("gandrel is installed on this machine already; it is left as it is")
        self.addCleanup(run, APT + ["remove", "gandrel"])
        install = run(APT + ["install", "--no-install-recommends", self.deb])
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        self.assertEqual(run(["man", "-w", "6", "gandrel"]).stdout.strip(), "/usr/share/man/man6/gandrel.6.gz")

        wanted = read_png("/usr/share/icons/hicolor/32x32/apps/gandrel.png")
        elsewhere = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, elsewhere)
        for library in ("classic", "compat"):
            with self.subTest(library=library):
                # The default PATH of a Debian login, which has /usr/games in it.
                path = {"PATH": "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"}
                game = Game(server(), ["gandrel"], elsewhere, library, path)
                self.addCleanup(game.kill)
                self.assertEqual(game.caption(), "gandrel by mostavin")
                time.sleep(1.0)
                title = game.screenshot().coloured(152, 0, 168, 240)
                self.assertEqual(len(title), 16 * 240, "the title strip from the installed sheet")
                self.assertEqual(game.window.get_wm_class()[1], "gandrel")
                self.assertEqual(icon_differences(window_icon(game.display, game.window), wanted), [])
                game.wait_caption("score: 0")
                self.assertEqual(game.close(), 0, game.stderr())
                self.assertEqual((game.stdout(), game.stderr()), ("", ""))

        # With the compatibility layer's own package alone (no classic library, no drop-in for
        # it), the launcher points the game at that layer. The classic library is hidden from
        # the game only, in a mount namespace of its own.
        with self.subTest(library="compatibility layer alone"):
            libraries = "/usr/lib/" + run(["gcc", "-print-multiarch"]).stdout.strip()
            hidden = (
                "set -e; mount --make-rprivate /; mkdir {t}/real {t}/lib;"
                " mount --bind {l} {t}/real; cp -as {t}/real/. {t}/lib;"
                " rm -f {t}/lib/libSDL-1.2.so*; mount --bind {t}/lib {l}; exec gandrel"
            ).format(t=elsewhere, l=libraries)
            path = {"PATH": "/usr/bin:/bin:/usr/games"}
            game = Game(server(), ["unshare", "-m", "sh", "-c", hidden], elsewhere, "classic", path)
            self.addCleanup(game.kill)
            net_icon = game.display.intern_atom("_NET_WM_ICON")
            self.assertIsNotNone(game.window.get_full_property(net_icon, 0), "SDL 2 underneath")
            self.assertEqual(icon_differences(window_icon(game.display, game.window), wanted), [])
            self.assertEqual(game.close(), 0, game.stderr())

        remove = run(APT + ["remove", "gandrel"])
        self.assertEqual(remove.returncode, 0, remove.stdout + remove.stderr)
        self.assertFalse(installed("gandrel"))
        left = [p for p in self.listing if os.path.lexists("/" + p) and not os.path.isdir("/" + p)]
        self.assertEqual(left, [])
        for folder in ["/usr/libexec/gandrel", "/usr/share/games/gandrel", "/usr/share/doc/gandrel"]:
            self.assertFalse(os.path.exists(folder), folder)


if __name__ == "__main__":
    unittest.main(verbosity=2)
