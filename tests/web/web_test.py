#!/usr/bin/python3
"""Browser tests: the built site (GANDREL_WEB_SITE) served from 127.0.0.1 and played in a
headless Chromium with real key events, watched through its title, its page and its canvas.

Waits are generous and the order of what was seen is what is judged; the one figure checked
against the clock is the frame period, which the browser build exists to keep.
"""
import base64
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from chromium import Browser, Picture, SiteServer  # noqa: E402
import sheets  # noqa: E402

SITE = os.path.abspath(os.environ.get("GANDREL_WEB_SITE", "build-web/site"))
SCREENSHOT = os.environ.get("GANDREL_WEB_SCREENSHOT")

TITLE = "gandrel by mostavin"
FIRST_PLAY = "score: 0"
# Frames from one game's start to the next when the craft is left alone: 161 of play, then
# the 320 of the game over.
FRAMES_PER_GAME = 161 + 320

# Run before the page's own scripts: every caption change, timed, with the page's text of it;
# and, for every arrow key, whether its default (scrolling) was kept from the page.
WATCH = """
window.gandrelSeen = {captions: [], arrows: []};
document.addEventListener('DOMContentLoaded', function() {
  new MutationObserver(function() {
    window.gandrelSeen.captions.push({
      at: performance.now(),
      title: document.title,
      text: document.getElementById('caption').textContent,
    });
  }).observe(document.querySelector('title'), {childList: true, characterData: true, subtree: true});
});
window.addEventListener('keydown', function(event) {
  if (event.key.indexOf('Arrow') === 0) {
    setTimeout(function() { window.gandrelSeen.arrows.push(event.defaultPrevented); }, 0);
  }
});
"""

READ_CANVAS = """(function() {
  var canvas = document.getElementById('screen');
  var data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  var text = '';
  for (var i = 0; i < data.length; i += 8192) {
    text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
  }
  return [canvas.width, canvas.height, btoa(text)];
})()"""

ARROWS = {"ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40}

_BROWSER = None


def browser():
    """The tests' one Chromium, started on first use."""
    global _BROWSER
    if _BROWSER is None:
        _BROWSER = Browser()
    return _BROWSER


def tearDownModule():
    if _BROWSER is not None:
        _BROWSER.close()


class Page:
    """The game's page in the tests' Chromium, served from a folder of its own."""

    def __init__(self, folder=SITE):
        # Chromium first: it is started with a fork, best made before the server's thread.
        self.browser = browser()
        self.server = SiteServer(folder)
        self.browser.call("Emulation.clearDeviceMetricsOverride")
        self.browser.open(self.server.url, before_load=WATCH)

    def close(self):
        self.browser.call("Page.navigate", {"url": "about:blank"})
        self.server.stop()

    def captions(self):
        return self.browser.evaluate("window.gandrelSeen.captions")

    def titles(self):
        return [seen["title"] for seen in self.captions()]

    def wait_captions(self, count, text, timeout=40):
        """Waits until `text` has been the caption `count` times; returns every caption seen."""
        expression = "window.gandrelSeen.captions.filter(c => c.title == %r).length >= %d" % (
            text,
            count,
        )
        if not self.browser.wait_for(expression, timeout):
            raise AssertionError("caption %r never came %d times; seen %r" % (text, count, self.titles()))
        return self.captions()

    def canvas(self):
        width, height, data = self.browser.evaluate(READ_CANVAS)
        return Picture.from_rgba(width, height, base64.b64decode(data))

    def key(self, kind, name):
        self.browser.key(kind, name, ARROWS[name])

    def problems(self):
        return self.browser.problems()


class PageCase(unittest.TestCase):
    def open(self, folder=SITE):
        page = Page(folder)
        self.addCleanup(page.close)
        return page


class TheGame(PageCase):
    def test_phases_and_pictures(self):
        page = self.open()
        page.wait_captions(1, TITLE)
        page.browser.pump(1.0)  # well inside the title's 2.6 seconds
        title = page.canvas()
        self.assertEqual(page.titles(), [TITLE], "still the title")
        self.assertEqual((title.width, title.height), (320, 240))
        # The strip covers x 152 to 167 from top to bottom, on white.
        self.assertEqual(len(title.coloured(152, 0, 168, 240)), 16 * 240)
        self.assertEqual(title.coloured(0, 0, 152, 240), [])
        self.assertEqual(title.coloured(168, 0, 320, 240), [])

        page.wait_captions(1, FIRST_PLAY)
        page.browser.pump(0.2)  # past the frame that ends the title, which still draws it
        play = page.canvas()
        # The craft at the top-left, on white; the tunnel is only coming in on the right.
        craft = play.coloured(0, 0, 120, 240)
        self.assertTrue(craft, "the craft is drawn")
        self.assertLessEqual(max(x for x, _ in craft), 15)
        self.assertLessEqual(max(y for _, y in craft), 150, "it has only begun to fall")

        page.wait_captions(1, "score: 1")
        walls = page.canvas()
        # A hundred frames in, the tunnel has scrolled 200 pixels onto the screen: its first
        # column's strips are on the left half, above and below an open passage.
        self.assertTrue(walls.coloured(100, 0, 140, 20), "a top strip")
        self.assertTrue(walls.coloured(100, 220, 140, 240), "a bottom strip")
        if SCREENSHOT:
            with open(SCREENSHOT, "wb") as out:
                out.write(page.browser.screenshot_png())

        # Left alone, the craft falls onto the first column; the tunnel closes; a new game.
        seen = page.wait_captions(2, FIRST_PLAY)
        self.assertEqual(
            [caption["title"] for caption in seen],
            [TITLE, FIRST_PLAY, "score: 1", "game over! your score: 1", FIRST_PLAY],
        )
        for caption in seen:
            self.assertEqual(caption["text"], caption["title"], "the page shows the caption")
        self.assertEqual(page.problems(), [])

    def test_the_pace_is_62_5_frames_a_second(self):
        # Real time on a shared machine: a stall elsewhere can stretch some frames (late frames
        # are not made up, as on the desktop), so a run that was disturbed is run once more.
        figures = []
        for attempt in range(3):
            period, frames = self.measure_two_games()
            figures.append((round(period, 3), frames))
            print("frame period in Chromium: %.3f ms over %d frames; frames between captions %r"
                  % (period, 2 * FRAMES_PER_GAME, frames), file=sys.stderr)
            # Each phase counted in frames: the title (its first frame waits for the browser's
            # first paint), a point, the crash and the game over, twice.
            expected = [160, 100, 61, 320, 100, 61, 320]
            if abs(period - 16.0) <= 0.2 and all(
                abs(counted - wanted) <= 1 for counted, wanted in zip(frames, expected)
            ):
                return
        self.fail("the frames kept off 16 ms: %r" % figures)

    def measure_two_games(self):
        page = Page()
        try:
            seen = page.wait_captions(3, FIRST_PLAY, timeout=60)
            self.assertEqual(page.problems(), [])
        finally:
            page.close()
        self.assertEqual(
            [caption["title"] for caption in seen],
            [TITLE] + [FIRST_PLAY, "score: 1", "game over! your score: 1"] * 2 + [FIRST_PLAY],
        )
        times = [caption["at"] for caption in seen]
        period = (times[7] - times[1]) / (2 * FRAMES_PER_GAME)
        frames = [round((later - earlier) / 16.0) for earlier, later in zip(times, times[1:])]
        return period, frames

    def test_holding_right_flies_into_the_tunnel(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        page.browser.pump(0.1)
        before = page.canvas().coloured(0, 0, 120, 240)
        page.key("keyDown", "ArrowRight")
        page.browser.pump(0.3)
        after = page.canvas().coloured(0, 0, 200, 240)
        # 4 pixels a frame for some 18 frames: well clear of where it started.
        self.assertGreater(min(x for x, _ in after), max(x for x, _ in before))
        seen = page.wait_captions(1, "game over! your score: 0", timeout=10)
        page.key("keyUp", "ArrowRight")
        self.assertEqual([caption["title"] for caption in seen],
                         [TITLE, FIRST_PLAY, "game over! your score: 0"])
        self.assertEqual(page.problems(), [])

    def test_arrow_keys_steer_without_scrolling_the_page(self):
        page = self.open()
        # A window too small for the doubled canvas: the page can scroll, but arrows must not.
        page.browser.call(
            "Emulation.setDeviceMetricsOverride",
            {"width": 480, "height": 360, "deviceScaleFactor": 1, "mobile": False},
        )
        self.assertTrue(page.browser.evaluate(
            "document.scrollingElement.scrollHeight > window.innerHeight"), "the page scrolls")
        page.wait_captions(1, FIRST_PLAY)
        for name in ARROWS:
            page.key("keyDown", name)
            page.browser.pump(0.05)
            page.key("keyUp", name)
        page.browser.pump(0.2)
        self.assertEqual(page.browser.evaluate("[window.scrollX, window.scrollY]"), [0, 0])
        self.assertEqual(page.browser.evaluate("window.gandrelSeen.arrows"), [True] * 4)
        self.assertEqual(page.problems(), [])


class ThePage(PageCase):
    def test_crisp_pixels_at_least_doubled(self):
        page = self.open()
        page.wait_captions(1, TITLE)
        page.browser.pump(0.5)
        box = page.browser.evaluate(
            "(function() { var r = document.getElementById('screen').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()"
        )
        left, top, width, height = box
        scale = width / 320
        self.assertEqual(scale, int(scale), "whole steps")
        self.assertGreaterEqual(scale, 2)
        self.assertEqual(height, 240 * scale)
        shot = page.browser.screenshot()
        canvas = page.canvas()
        self.assertEqual(page.titles(), [TITLE], "the same title picture in both")
        # Every pixel of the game is a square of identical page pixels: no smoothing.
        scale, left, top = int(scale), int(left), int(top)
        for y in range(0, 240, 3):
            for x in range(140, 180):
                for dy in range(scale):
                    for dx in range(scale):
                        if shot.rgb(left + x * scale + dx, top + y * scale + dy) != canvas.rgb(x, y):
                            self.fail("page pixel of (%d, %d) differs" % (x, y))
        self.assertEqual(page.browser.evaluate("document.getElementById('caption').textContent"),
                         TITLE)
        self.assertIn("arrow keys", page.browser.evaluate("document.body.innerText"))
        self.assertEqual(page.browser.evaluate("document.compatMode"), "CSS1Compat")


def sheet_cases():
    """The sheets every build must cope with (sheets.sheet_cases): name -> (writes
    sprites.bmp into a folder, the title strip drawn). A page has no FIFOs or devices."""
    return sheets.sheet_cases(os.path.join(SITE, "sprites.bmp"))


class MalformedSheets(PageCase):
    """Whatever lies at sprites.bmp, the page's game starts and runs; what cannot be a sheet
    is refused with one line: the guard's own reason, as on the desktop."""

    def test_every_sheet(self):
        for name, (make, drawn) in sheet_cases().items():
            with self.subTest(sheet=name):
                folder = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, folder)
                for part in ("index.html", "gandrel.js", "gandrel.wasm"):
                    shutil.copy(os.path.join(SITE, part), folder)
                make(folder)
                page = Page(folder)
                try:
                    page.wait_captions(1, TITLE)
                    page.browser.pump(0.8)
                    strip = page.canvas().coloured(152, 0, 168, 240)
                    page.wait_captions(1, FIRST_PLAY)
                    problems = page.problems()
                finally:
                    page.close()
                if name == "no file":
                    # The server's answer for the missing sheet is the one other line.
                    self.assertTrue(any("404" in line for line in problems), problems)
                    problems = [line for line in problems if "404" not in line]
                if drawn is False:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith("gandrel: cannot load sprites.bmp: "),
                                    problems)
                    # The guard's own reason, as on the desktop, not the browser's decoder's.
                    self.assertNotIn("the browser cannot read", problems[0])
                    self.assertEqual(strip, [], "nothing to draw")
                else:
                    self.assertEqual(problems, [])
                if drawn:
                    self.assertTrue(strip, "the title strip is drawn")


if __name__ == "__main__":
    unittest.main(verbosity=2)
