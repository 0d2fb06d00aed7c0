#!/usr/bin/python3
"""Browser tests: the built site (GANDREL_WEB_SITE) served from 127.0.0.1 and played in a
headless Chromium with real key events, watched through its title, its page and its canvas.

Waits are generous and the order of what was seen is what is judged; the one figure checked
against the clock is the frame period, which the browser build exists to keep.
"""
import base64
import datetime
import functools
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from chromium import Browser, Picture, SiteServer  # noqa: E402
from PIL import Image  # noqa: E402
import sheets  # noqa: E402

SITE = os.path.abspath(os.environ.get("GANDREL_WEB_SITE", "build-web/site"))
# The desktop build's trace tool and pilot, which the page's runs are checked against.
DESKTOP = os.path.abspath(os.environ.get("GANDREL_DESKTOP_TOOLS") or os.path.join(SITE, "..", "host"))
GOLDEN = os.path.join(HERE, "..", "golden")
SCREENSHOT = os.environ.get("GANDREL_WEB_SCREENSHOT")
PHONE_SCREENSHOT = os.environ.get("GANDREL_WEB_PHONE_SCREENSHOT")
LINK_SCREENSHOT = os.environ.get("GANDREL_WEB_LINK_SCREENSHOT")
SHOTS = os.environ.get("GANDREL_WEB_SHOTS")

TITLE = "gandrel by mostavin"
FIRST_PLAY = "score: 0"
# What the page says as it waits for the player on a run's first frame, and after a game over
# that no arrow touched.
TO_START = "press an arrow key or tap to start"
TO_FLY_AGAIN = "press an arrow key or tap to fly again"
PAUSED = "paused: press an arrow key or tap to go on"
# Frames from one game's start to the next when the craft is left alone: 161 of play, then
# the 320 of the game over.
FRAMES_PER_GAME = 161 + 320

# Run before the page's own scripts: every caption change, timed, with the page's text of it and
# the frames run before the frame that set it; every key pressed, with whether the page kept its
# default from the browser (seen last, after the page's own listeners; the browser's actions of
# F5 and the like are then stopped, to keep the test's page); and every key the page sends the
# game, once the game is there to take it.
WATCH = """
window.gandrelSeen = {captions: [], keys: [], sent: []};
document.addEventListener('DOMContentLoaded', function() {
  new MutationObserver(function() {
    window.gandrelSeen.captions.push({
      at: performance.now(),
      title: document.title,
      text: document.getElementById('caption').textContent,
      frame: window.gandrel ? window.gandrel.frames : null,
    });
  }).observe(document.querySelector('title'), {childList: true, characterData: true, subtree: true});
});
window.addEventListener('load', function() {
  window.addEventListener('keydown', function(event) {
    window.gandrelSeen.keys.push([event.key, event.defaultPrevented]);
    if (event.key != 'Tab') {
      event.preventDefault();
    }
  });
  (function watchSent() {
    var send = window.Module && window.Module.sendKey;
    if (!send) {
      setTimeout(watchSent, 10);
      return;
    }
    window.Module.sendKey = function(code, down) {
      window.gandrelSeen.sent.push([code, down]);
      send(code, down);
    };
  })();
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


@functools.lru_cache(maxsize=None)
def craft_corner():
    """Where the craft's picture starts in its 16 by 16 square of the sheet: its first
    coloured column and row."""
    sheet = sheets.read_sheet(os.path.join(SITE, "sprites.bmp"))
    coloured = [(x, y) for y in range(16) for x in range(16) if sheet.getpixel((x, y)) != (255, 255, 255)]
    return min(x for x, _ in coloured), min(y for _, y in coloured)


def copy_site(folder, but=None):
    """Copies the site's files (the page, its modules, the game, its sheet) into `folder`, all
    but the one named `but`, without their precompressed forms, so that a file the test changes
    is served as it is."""
    for part in os.listdir(SITE):
        if part != but and not part.endswith((".gz", ".br")):
            shutil.copy(os.path.join(SITE, part), folder)


class Page:
    """The game's page served from a folder of its own, in a Chromium of its own (a fresh
    profile and HTTP cache: nothing of another page's site is seen), or in `chromium`, which
    the caller closes. `touch` opens it as a phone of `metrics` (width, height, device pixel
    ratio) whose input is touch. With `start`, the site's page (not another `url`) has its game
    started as a player would, with a click beside the screen once it waits on its first
    frame."""

    def __init__(self, folder=SITE, stalled=(), metrics=None, touch=False, url=None, chromium=None,
                 start=False):
        # Chromium first: it is started with a fork, best made before the server's thread.
        self.own_browser = chromium is None
        self.browser = chromium or Browser()
        self.server = SiteServer(folder, stalled)
        self.browser.call("Emulation.clearDeviceMetricsOverride")
        self.browser.call("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
        if metrics:
            self.resize(*metrics, mobile=touch)
        self.browser.open(url or self.server.url, before_load=WATCH)
        if start and url is None:
            self.start()

    def start(self):
        """Starts the game that the page holds on its first frame: a click beside the screen."""
        self.wait_notice(TO_START)
        self.browser.click(5, 5)
        if not self.browser.wait_for("document.getElementById('notice').textContent.indexOf(%r) < 0"
                                     % TO_START, 10):
            raise AssertionError("the click did not start the game: %r" % self.notice())

    def close(self):
        if self.own_browser:
            self.browser.close()
        else:
            self.browser.call("Page.navigate", {"url": "about:blank"})
        self.server.stop()

    def resize(self, width, height, ratio, mobile=False):
        """Shows the page as a screen of `width` by `height` CSS pixels at a device pixel ratio
        (0: the browser's own), as a phone or tablet held that way up if `mobile`."""
        metrics = {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile}
        if mobile:
            upright = height >= width
            metrics["screenOrientation"] = {
                "type": "portraitPrimary" if upright else "landscapePrimary",
                "angle": 0 if upright else 90,
            }
        self.browser.call("Emulation.setDeviceMetricsOverride", metrics)
        if mobile:
            # Switched to a phone's metrics, Chromium now and then leaves the page zoomed in
            # (a visual viewport scale of 1.2533 was seen), as no phone opens a page whose
            # viewport asks for an initial scale of 1: the page is shown as a phone shows it.
            # On a busy machine the zoom can come after the reset, and stay, so the page is then
            # set at a scale of 1 until it is seen there.
            self.browser.call("Emulation.resetPageScaleFactor")
            for _ in range(20):
                self.settle()
                if self.browser.evaluate("visualViewport.scale") == 1:
                    break
                self.browser.call("Emulation.setPageScaleFactor", {"pageScaleFactor": 1})

    def settle(self):
        """Waits for two of the page's animation frames: what it lays out is then drawn."""
        self.browser.evaluate(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))"
        )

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

    def frames(self):
        return self.browser.evaluate("window.gandrel.frames")

    def wait_frames(self, count, timeout=40):
        if not self.browser.wait_for("window.gandrel && window.gandrel.frames >= %d" % count, timeout):
            raise AssertionError("the game never ran %d frames" % count)

    def notice(self):
        return self.browser.evaluate("document.getElementById('notice').textContent")

    def wait_notice(self, part, timeout=40):
        """Waits until the page's notice line says `part`; returns the line."""
        expression = "document.getElementById('notice').textContent.indexOf(%r) >= 0" % part
        if not self.browser.wait_for(expression, timeout):
            raise AssertionError("the notice never said %r; it says %r" % (part, self.notice()))
        return self.notice()

    def sent(self):
        """The arrow keys the page has sent the game: (DOM key code, pressed)."""
        return [tuple(key) for key in self.browser.evaluate("window.gandrelSeen.sent")]

    def box(self, selector):
        """An element's box in CSS pixels of the viewport: left, top, right, bottom."""
        return self.browser.evaluate(
            "(function() { var r = document.querySelector(%r).getBoundingClientRect();"
            " return [r.left, r.top, r.right, r.bottom]; })()" % selector
        )

    def centre(self, selector):
        left, top, right, bottom = self.box(selector)
        return (left + right) / 2, (top + bottom) / 2

    def hide(self):
        self.browser.set_window_state("minimized")
        if not self.browser.wait_for("document.visibilityState == 'hidden'", 10):
            raise AssertionError("the page never hid")

    def show(self):
        self.browser.set_window_state("normal")
        if not self.browser.wait_for("document.visibilityState == 'visible'", 10):
            raise AssertionError("the page never showed again")

    def canvas(self):
        width, height, data = self.browser.evaluate(READ_CANVAS)
        return Picture.from_rgba(width, height, base64.b64decode(data))

    def wait_until(self, check, timeout=10):
        """Polls `check` (a function of no arguments) until it is true, the browser's events
        pumped between; whether it became so within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if check():
                return True
            self.browser.pump(0.05)
        return False

    def craft(self):
        """The craft's place (x, y) on the canvas, early in a game while the tunnel is still on
        the right half."""
        coloured = self.canvas().coloured(0, 0, 150, 240)
        if not coloured:
            raise AssertionError("no craft on the canvas")
        left, top = craft_corner()
        return min(x for x, _ in coloured) - left, min(y for _, y in coloured) - top

    def key(self, kind, name):
        self.browser.key(kind, name, ARROWS[name])

    def problems(self):
        return self.browser.problems()

    def save_screenshot(self, name):
        """Keeps a screenshot in GANDREL_WEB_SHOTS, when set, to be looked at."""
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            with open(os.path.join(SHOTS, name + ".png"), "wb") as out:
                out.write(self.browser.screenshot_png())


class PageCase(unittest.TestCase):
    def open(self, folder=SITE, start=True, **options):
        page = Page(folder, start=start, **options)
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

        # Left alone, the craft falls onto the first column; the tunnel closes, and the page
        # waits on the closing's last frame, the game's score still the caption, until the
        # player is there to fly again.
        self.assertEqual(page.wait_notice(TO_FLY_AGAIN), TO_FLY_AGAIN)
        self.assertEqual(page.frames(), 160 + 161 + 319)
        self.assertEqual(page.titles()[-1], "game over! your score: 1")
        page.browser.click(5, 5)
        seen = page.wait_captions(2, FIRST_PLAY)
        self.assertEqual(
            [caption["title"] for caption in seen],
            [TITLE, FIRST_PLAY, "score: 1", "game over! your score: 1", FIRST_PLAY],
        )
        for caption in seen:
            self.assertEqual(caption["text"], caption["title"], "the page shows the caption")
        self.assertEqual(page.problems(), [])

    def test_the_frames_keep_the_displays_beat(self):
        # Every refresh of a 60 Hz display shows a new frame, and one in 24 two, evenly: 62.5
        # frames a second. Real time on a shared machine: a stall elsewhere can keep a refresh
        # from being drawn, so a run that was disturbed is run once more.
        fragment = golden_link("steering")
        figures = []
        for attempt in range(3):
            page = Page()
            try:
                page.browser.open(page.server.url + "#" + fragment, before_load=WATCH + REFRESHES)
                page.browser.pump(12)
                shown = refreshes_shown(page.browser.evaluate("window.gandrelRefreshes"), 10)
                self.assertEqual(page.problems(), [])
            finally:
                page.close()
            figures.append(shown)
            print("frames each refresh showed in Chromium: %r" % (shown,), file=sys.stderr)
            if keeps_the_beat(shown):
                return
        self.fail("the frames kept off the refresh: %r" % figures)

    def test_holding_right_flies_into_the_tunnel(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        page.browser.pump(0.1)
        before = page.canvas().coloured(0, 0, 120, 240)
        page.key("keyDown", "ArrowRight")
        # 4 pixels a frame: within some 18 frames, well clear of where it started.
        started_at = max(x for x, _ in before)

        def clear():
            after = page.canvas().coloured(0, 0, 200, 240)
            return bool(after) and min(x for x, _ in after) > started_at

        self.assertTrue(page.wait_until(clear), "it flies right")
        seen = page.wait_captions(1, "game over! your score: 0", timeout=10)
        page.key("keyUp", "ArrowRight")
        self.assertEqual([caption["title"] for caption in seen],
                         [TITLE, FIRST_PLAY, "game over! your score: 0"])
        self.assertEqual(page.problems(), [])



BACKGROUND = (32, 32, 32)  # the page's own colour around the screen
UP, DOWN, LEFT, RIGHT = 38, 40, 37, 39  # the DOM's key codes, as the keyboard gives them

# A stand-in gamepad of the standard layout, read by the page on every animation frame, whose
# stick and buttons a test sets.
GAMEPAD_STUB = """
window.stubPad = {id: 'stub', index: 0, connected: true, mapping: 'standard',
                  axes: [0, 0, 0, 0],
                  buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
Object.defineProperty(Navigator.prototype, 'getGamepads',
                      {value: function() { return [window.stubPad, null]; }});
"""

# The left stick moved along its up axis step by step, and what the game has been sent after
# each step: the stick takes hold past half way and lets go only nearer the middle, so that one
# resting near the edge does not flicker.
STICK_STEPS = [
    (-0.4, []),  # not yet far enough to take hold
    (-0.9, [(UP, True)]),
    (-0.4, [(UP, True)]),  # part way back: still held
    (-0.2, [(UP, True), (UP, False)]),  # nearer the middle: let go
    (0, [(UP, True), (UP, False)]),
]

# Viewports by device pixel ratio, as (name, CSS width, CSS height, touch, mobile, the scale
# expected: the largest whole number of device pixels per game pixel that leaves the caption,
# the screen, the notice, the help and, where touch is the input, the pads in view, with
# nothing to scroll; the page's own lines move beside the screen, or shrink, or where touch
# is the input give up the help, before the screen drops a scale). The phone is turned from
# landscape to portrait and back, and seen with its browser's bars shown and hidden.
VIEWPORTS = {
    1: [
        ("small-window", 400, 380, False, False, 1),
        ("small-tablet", 600, 960, True, True, 1),
        ("desktop", 1280, 800, False, False, 2),
        # A 1280 by 720 screen's window, less the browser's bars: the lines go aside.
        ("desktop-short", 1280, 560, False, False, 2),
        # Too narrow for the lines beside the screen: they shrink.
        ("desktop-narrow", 700, 566, False, False, 2),
    ],
    1.1: [("desktop", 1000, 800, False, False, 3)],
    1.25: [("desktop", 1280, 800, False, False, 3)],
    1.5: [
        ("desktop", 1280, 800, False, False, 4),
        ("touch-laptop", 1280, 800, True, False, 4),
    ],
    2: [
        ("phone-landscape", 667, 375, True, True, 2),
        ("phone-portrait", 375, 667, True, True, 2),
        ("phone-landscape-again", 667, 375, True, True, 2),
        ("phone-landscape-bars", 640, 320, True, True, 2),
        ("phone-portrait-bars", 375, 553, True, True, 2),
        ("tablet-portrait", 768, 1024, True, True, 4),
        ("desktop", 1280, 800, False, False, 5),
    ],
    3: [
        ("phone-portrait", 390, 844, True, True, 3),
        ("phone-landscape", 844, 390, True, True, 4),
        ("desktop", 1280, 800, False, False, 8),
    ],
}


class FitChecks:
    """What a fitted page must show, in any browser: `page` has box(selector) and a browser
    that takes screenshots in device pixels."""

    def check_fit(self, page, canvas, width, height, ratio, touch, scale):
        left, top, right, bottom = page.box("#screen")
        shot = page.browser.screenshot()
        self.assertEqual((shot.width, shot.height), (round(width * ratio), round(height * ratio)))
        # The canvas, the caption and the notice are in view, and so are the pads, where
        # touch is the input, beside or below the canvas, never over it.
        shown = ["#screen", "#caption", "#notice"] + (["#move", "#climb"] if touch else [])
        if page.browser.evaluate("getComputedStyle(document.getElementById('help')).display") != "none":
            shown.append("#help")
        else:
            self.assertTrue(touch, "the help goes only where the pads show the arrows")
        for selector in shown:
            l, t, r, b = page.box(selector)
            self.assertTrue(0 <= l and r <= width and 0 <= t and b <= height,
                            "%s at %r is out of view" % (selector, (l, t, r, b)))
        # Nothing to scroll: the page fits the room whole.
        self.assertEqual(page.browser.evaluate(
            "[document.scrollingElement.scrollWidth <= innerWidth,"
            " document.scrollingElement.scrollHeight <= innerHeight]"), [True, True], "nothing to scroll")
        for selector in ("#move", "#climb"):
            l, t, r, b = page.box(selector)
            if touch:
                self.assertTrue(r <= left or l >= right or t >= bottom, "%s over the screen" % selector)
            else:
                self.assertEqual((l, t, r, b), (0, 0, 0, 0), "no pads without touch")
        self.assertAlmostEqual((right - left) * ratio, 320 * scale, delta=0.05)
        self.assertAlmostEqual((bottom - top) * ratio, 240 * scale, delta=0.05)
        # In device pixels: every game pixel is a square of `scale` by `scale` of its own
        # colour, and the canvas ends exactly there, the page's colour all round it. The title
        # strip, at x 152 to 167, has edges and letters to show a pixel out of place.
        x0, y0 = round(left * ratio), round(top * ratio)
        for y in list(range(0, 240, 5)) + [239]:
            for x in range(144, 176):
                colour = canvas.rgb(x, y)
                for dy in range(scale):
                    for dx in range(scale):
                        seen = shot.rgb(x0 + x * scale + dx, y0 + y * scale + dy)
                        if seen != colour:
                            self.fail("game pixel (%d, %d) is %r at device pixel (%d, %d) of its "
                                      "square, not %r" % (x, y, seen, dx, dy, colour))
        x1, y1 = x0 + 320 * scale, y0 + 240 * scale
        for x, y in ((x0 - 1, y0 + 5), (x1, y0 + 5), (x0 + 5, y0 - 1), (x0 + 5, y1)):
            self.assertEqual(shot.rgb(x, y), BACKGROUND, "the page's colour at (%d, %d)" % (x, y))
        for x, y in ((x0, y0 + 5), (x1 - 1, y0 + 5), (x0 + 5, y0), (x0 + 5, y1 - 1)):
            self.assertEqual(shot.rgb(x, y), (255, 255, 255), "the canvas's edge at (%d, %d)" % (x, y))
        # Centred across the window to a device pixel: putting the corner on a whole device
        # pixel moves it back less than one, even where the layout's own place for it comes out
        # a hair short of a whole one, as it does at ratios such as 1.1.
        self.assertLessEqual(abs(x0 - (shot.width - x1)), 1, "the margins left and right")


class TheFit(PageCase, FitChecks):
    def test_whole_device_pixels_at_every_size_and_ratio(self):
        # A Chromium for each ratio, on a screen of that ratio: an emulated ratio is drawn
        # otherwise than a real one, snapped to whole CSS pixels.
        for ratio, viewports in VIEWPORTS.items():
            chromium = Browser(scale=ratio)
            try:
                page = Page(chromium=chromium)
                # The game waits on its first frame, the title's, to be compared with what the
                # page shows.
                page.wait_notice(TO_START)
                canvas = page.canvas()
                for name, width, height, touch, mobile, scale in viewports:
                    with self.subTest(viewport=name, ratio=ratio):
                        chromium.call("Emulation.setTouchEmulationEnabled",
                                      {"enabled": touch, "maxTouchPoints": 5})
                        page.resize(width, height, 0, mobile=mobile)
                        page.settle()
                        page.save_screenshot("fit-%s-%s" % (name, ratio))
                        self.check_fit(page, canvas, width, height, ratio, touch, scale)
                self.assertEqual(page.problems(), [])
                page.close()
            finally:
                chromium.close()

class TheKeys(PageCase):
    def test_only_the_arrow_keys_are_taken_from_the_browser(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        # (key, code, key code, modifiers: 1 is Alt, 2 is Ctrl, 4 the system's key), and whether
        # the page keeps it.
        keys = [
            ("F5", "F5", 116, 0, False),
            ("r", "KeyR", 82, 2, False),
            ("+", "Equal", 187, 2, False),
            ("f", "KeyF", 70, 2, False),
            ("l", "KeyL", 76, 2, False),
            ("ArrowLeft", "ArrowLeft", 37, 1, False),  # Alt+Left: the browser's back
            ("ArrowLeft", "ArrowLeft", 37, 2, False),  # Ctrl+Left: a word back in a field
            ("ArrowRight", "ArrowRight", 39, 4, False),  # with the system's key
            ("ArrowUp", "ArrowUp", 38, 0, True),
            ("ArrowDown", "ArrowDown", 40, 0, True),
            ("ArrowLeft", "ArrowLeft", 37, 0, True),
            ("ArrowRight", "ArrowRight", 39, 0, True),
            ("Tab", "Tab", 9, 0, False),
        ]
        for key, code, number, modifiers, _ in keys:
            for kind in ("rawKeyDown", "keyUp"):
                page.browser.call("Input.dispatchKeyEvent", {
                    "type": kind, "key": key, "code": code, "modifiers": modifiers,
                    "windowsVirtualKeyCode": number, "nativeVirtualKeyCode": number})
        page.browser.pump(0.2)
        self.assertEqual(page.browser.evaluate("window.gandrelSeen.keys"),
                         [[key, taken] for key, _, _, _, taken in keys])
        # Tab moved on, to the page's first button: no keyboard trap.
        self.assertEqual(page.browser.evaluate("document.activeElement.id"), "ghost")
        # Each arrow reached the game once, pressed and released; the others not at all.
        self.assertEqual(page.sent(), [(UP, True), (UP, False), (DOWN, True), (DOWN, False),
                                       (LEFT, True), (LEFT, False), (RIGHT, True), (RIGHT, False)])
        self.assertEqual(page.problems(), [])

    def test_a_held_arrow_is_one_press_and_never_scrolls(self):
        page = self.open()
        # A window too small for the game at 1x: the page can scroll, but arrows must not.
        page.resize(300, 200, 1)
        page.settle()
        self.assertTrue(page.browser.evaluate(
            "document.scrollingElement.scrollHeight > window.innerHeight"), "the page scrolls")
        page.wait_captions(1, FIRST_PLAY)
        page.key("keyDown", "ArrowDown")
        for _ in range(3):
            page.browser.call("Input.dispatchKeyEvent", {
                "type": "keyDown", "key": "ArrowDown", "code": "ArrowDown", "autoRepeat": True,
                "windowsVirtualKeyCode": 40, "nativeVirtualKeyCode": 40})
        page.key("keyUp", "ArrowDown")
        page.browser.pump(0.2)
        self.assertEqual(page.browser.evaluate("[window.scrollX, window.scrollY]"), [0, 0])
        self.assertEqual(page.sent(), [(DOWN, True), (DOWN, False)], "the repeats are one press")
        self.assertEqual(page.problems(), [])


class Steering(PageCase):
    """The pads and a gamepad give the game the keyboard's own presses and releases. Up held
    keeps the craft at the top, within a step of 4 rows: a step that would leave the screen is
    undone whole."""

    def test_touch_pads_keep_the_craft_up(self):
        page = self.open(metrics=(375, 667, 2), touch=True)
        page.wait_captions(1, FIRST_PLAY)
        self.assertTrue(page.browser.evaluate("window.matchMedia('(pointer: coarse)').matches"))
        up = page.centre('[aria-label="up"]')
        right = page.centre('[aria-label="right"]')
        # Left alone, the craft falls from the top; with a thumb on up it climbs back and stays.
        try:
            self.assertTrue(page.wait_until(lambda: page.craft()[1] > 0), "it falls")
        except AssertionError:
            if page.browser.evaluate("document.title").startswith("game over"):
                self.skipTest("a busy machine looked only after the craft had fallen into the "
                              "floor: too late to tell")
            raise
        page.browser.touch("touchStart", [(up[0], up[1], 1)])
        self.assertTrue(page.browser.wait_for(
            "document.querySelector('[aria-label=up]').classList.contains('held')", 5))
        self.assertTrue(page.wait_until(lambda: page.craft()[1] < 4), "held at the top")
        # A second thumb on right, the first sliding about on up: both held, and no scroll.
        page.browser.touch("touchStart", [(up[0], up[1], 1), (right[0], right[1], 2)])
        page.browser.touch("touchMove", [(up[0] + 10, up[1] - 10, 1), (right[0], right[1], 2)])
        self.assertTrue(page.wait_until(lambda: page.craft()[0] > 0), "right steers")
        self.assertLess(page.craft()[1], 4)
        if PHONE_SCREENSHOT:
            with open(PHONE_SCREENSHOT, "wb") as out:
                out.write(page.browser.screenshot_png())
        # The thumb on up lifts (a touch end names the fingers that lift): up alone lets go.
        page.browser.touch("touchEnd", [(up[0] + 10, up[1] - 10, 1)])
        page.browser.pump(0.1)
        self.assertEqual(page.browser.evaluate(
            "[...document.querySelectorAll('.pad.held')].map(pad => pad.dataset.arrow)"), ["right"])
        page.browser.touch("touchEnd", [(right[0], right[1], 2)])
        page.browser.pump(0.2)
        self.assertEqual(page.sent(), [(UP, True), (RIGHT, True), (UP, False), (RIGHT, False)])
        self.assertEqual(page.browser.evaluate("[scrollX, scrollY, visualViewport.scale]"), [0, 0, 1])
        page.save_screenshot("pads")
        self.assertEqual(page.problems(), [])

    def test_a_thumb_slid_from_pad_to_pad_takes_the_pad_it_slides_onto(self):
        # Without lifting: the first pad is let go and the second taken, every pair both ways,
        # in small steps as a thumb moves; then a thumb rocking between up and down, while the
        # other holds right throughout.
        page = self.open(metrics=(375, 667, 2), touch=True)
        page.wait_captions(1, FIRST_PLAY)
        centre = {name: page.centre('[aria-label="%s"]' % name) for name in KEY_CODE}
        for start, end in (("up", "down"), ("down", "up"), ("left", "right"), ("right", "left")):
            with self.subTest(slide=start + " to " + end):
                before = len(page.sent())
                slide(page, centre[start], centre[end], finger=1)
                self.assertEqual(held_pads(page), [end])
                page.browser.touch("touchEnd", [(centre[end][0], centre[end][1], 1)])
                page.browser.pump(0.1)
                self.assertEqual(page.sent()[before:], [(KEY_CODE[start], True), (KEY_CODE[start], False),
                                                        (KEY_CODE[end], True), (KEY_CODE[end], False)])
                self.assertEqual(held_pads(page), [])
        before = len(page.sent())
        right = centre["right"]
        page.browser.touch("touchStart", [(right[0], right[1], 2)])
        rocks = [centre["up"], centre["down"], centre["up"]]
        page.browser.touch("touchStart", [(rocks[0][0], rocks[0][1], 1), (right[0], right[1], 2)])
        for there, back in zip(rocks, rocks[1:]):
            slide(page, there, back, finger=1, others=[(right[0], right[1], 2)], down=True)
        self.assertEqual(sorted(held_pads(page)), ["right", "up"])
        page.browser.touch("touchEnd", [(rocks[-1][0], rocks[-1][1], 1)])
        page.browser.touch("touchEnd", [(right[0], right[1], 2)])
        page.browser.pump(0.1)
        self.assertEqual(page.sent()[before:], [(RIGHT, True), (UP, True), (UP, False), (DOWN, True),
                                                (DOWN, False), (UP, True), (UP, False), (RIGHT, False)])
        self.assertEqual(page.browser.evaluate("[scrollX, scrollY, visualViewport.scale]"), [0, 0, 1])
        self.assertEqual(page.problems(), [])

    def test_the_pads_fit_a_thumb_and_no_gesture_moves_the_page(self):
        # Upright, turned, and turned with the browser's bars shown: up and down each at least 64
        # CSS pixels high, one over the other within a thumb's reach, on the other side from
        # left and right. A drag on the pads, the screen or the margin scrolls nothing, and
        # none of them selects or zooms.
        page = self.open(metrics=(375, 667, 2), touch=True)
        page.wait_captions(1, TITLE)
        for metrics in ((375, 667, 2), (667, 375, 2), (640, 320, 2)):
            with self.subTest(metrics=metrics):
                page.resize(*metrics, mobile=True)
                page.settle()
                boxes = {name: page.box('[aria-label="%s"]' % name) for name in KEY_CODE}
                for name, (l, t, r, b) in boxes.items():
                    self.assertGreaterEqual(min(r - l, b - t), 64, name)
                up, down, left, right = boxes["up"], boxes["down"], boxes["left"], boxes["right"]
                self.assertEqual((up[0], up[2]), (down[0], down[2]), "up over down")
                self.assertLessEqual(down[1] - up[3], 8, "up and down touch")
                self.assertLessEqual(left[2], right[0])
                self.assertLessEqual(right[2], up[0], "left and right at the other side")
                self.assertGreater(up[0], metrics[0] / 2, "up and down at the right")
                for selector in (".pad", "#move", "#climb", "#screen"):
                    self.assertEqual(page.browser.evaluate(
                        "(s => [s.touchAction, s.userSelect])"
                        "(getComputedStyle(document.querySelector(%r)))" % selector),
                        ["none", "none"], selector)
                width, height = metrics[0], metrics[1]
                for start in (page.centre("#screen"), page.centre('[aria-label="up"]'), (4, height - 4)):
                    slide(page, start, (start[0], max(1, start[1] - 150)), finger=3)
                    page.browser.touch("touchEnd", [])
                    page.settle()
                    self.assertEqual(page.browser.evaluate("[scrollX, scrollY, visualViewport.scale]"),
                                     [0, 0, 1], "after a drag from %r" % (start,))
                self.assertEqual(page.browser.evaluate(
                    "[document.scrollingElement.scrollHeight <= innerHeight, getSelection().toString()]"),
                    [True, ""])
        self.assertEqual(page.browser.evaluate(
            "['.pad', '#screen'].map(s => { var e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});"
            " document.querySelector(s).dispatchEvent(e); return e.defaultPrevented; })"), [True, True],
            "no long press's menu")
        page.save_screenshot("pads-turned-with-bars")
        self.assertEqual(page.problems(), [])

    def test_a_gamepad_steers(self):
        page = self.open()
        page.browser.open(page.server.url, before_load=WATCH + GAMEPAD_STUB)
        page.start()
        page.wait_captions(1, FIRST_PLAY)
        for along, sent in STICK_STEPS:
            page.browser.evaluate("stubPad.axes[1] = %s" % along)
            page.settle()
            self.assertEqual(page.sent(), sent, "the stick at %s" % along)
            if along == -0.9:
                page.browser.pump(0.5)
                self.assertLess(page.craft()[1], 4, "held at the top")
        # The d-pad's right steers right.
        page.browser.evaluate("stubPad.buttons[15] = {pressed: true, value: 1}")
        page.browser.pump(0.3)
        self.assertGreater(page.craft()[0], 0, "right steers")
        page.browser.evaluate("stubPad.buttons[15] = {pressed: false, value: 0}")
        page.settle()
        self.assertEqual(page.sent(), STICK_STEPS[-1][1] + [(RIGHT, True), (RIGHT, False)])
        self.assertEqual(page.problems(), [])


    def test_a_gamepad_api_that_a_policy_blocks_stops_nothing(self):
        # A host's permissions policy, or an iframe's, makes the call throw.
        blocked = ("navigator.getGamepads = function() {"
                   " throw new DOMException('blocked', 'SecurityError'); };")
        page = self.open(start=False)
        page.browser.open(page.server.url, before_load=WATCH + blocked)
        page.start()
        page.wait_captions(1, FIRST_PLAY)
        page.wait_frames(200)
        self.assertEqual(page.problems(), [])


class ThePause(PageCase):
    def test_hidden_the_frames_stop_and_then_go_on_from_the_same_frame(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        page.wait_frames(200)  # in play, the craft falling and the tunnel coming in
        page.hide()
        stopped = page.frames()
        picture = page.canvas()
        page.browser.pump(2.5)  # a hidden page's timers still fire once a second
        self.assertEqual(page.frames(), stopped, "no frames while hidden")
        page.show()
        page.save_screenshot("paused")
        self.assertEqual(page.notice(), "paused: press an arrow key or tap to go on")
        page.browser.pump(0.3)
        self.assertEqual(page.frames(), stopped, "shown, it waits for the player")
        self.assertEqual(page.canvas().rgb_bytes, picture.rgb_bytes, "on the same frame")
        # A tap on the page goes on, steering nothing, with no frames made up for the time away.
        page.browser.click(5, 5)
        self.assertTrue(page.browser.wait_for("window.gandrel.frames > %d" % stopped, 10),
                        "a tap goes on")
        self.assertLessEqual(page.frames() - stopped, 25, "no catch-up")
        self.assertEqual(page.notice(), "")
        # The crash comes on the 161st frame of play, as it does with no pause.
        seen = page.wait_captions(1, "game over! your score: 1")
        frame = {caption["title"]: caption["frame"] for caption in seen}
        self.assertEqual(frame["game over! your score: 1"] - frame[FIRST_PLAY], 161)
        self.assertEqual(page.sent(), [])
        self.assertEqual(page.problems(), [])


    def test_an_arrow_goes_on_as_well(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        page.hide()
        page.show()
        stopped = page.frames()
        self.assertEqual(page.notice(), "paused: press an arrow key or tap to go on")
        page.key("keyDown", "ArrowDown")
        page.key("keyUp", "ArrowDown")
        page.wait_frames(stopped + 10, 10)
        self.assertEqual(page.notice(), "")
        self.assertEqual(page.sent(), [(DOWN, True), (DOWN, False)], "and it steers")
        self.assertEqual(page.problems(), [])

    def test_nothing_is_held_while_the_player_is_away(self):
        # Away, the page hears no releases: what is held is let go as the window loses the
        # focus, with the page still in view, and as the page hides.
        page = self.open(metrics=(375, 667, 2), touch=True, start=False)
        start_without_the_focus(page)
        page.wait_captions(1, FIRST_PLAY)
        # An arrow key held as the window loses the focus: let go, and the game pauses.
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.assertTrue(page.browser.wait_for("document.hasFocus()", 5))
        page.browser.evaluate("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp'}))")
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": False})
        page.browser.wait_for("window.gandrelSeen.sent.length >= 2", 5)
        self.assertEqual(page.sent(), [(UP, True), (UP, False)], "let go as the focus goes")
        self.assertEqual(page.notice(), PAUSED, "a window left in view pauses too")
        # A thumb on a pad as the page hides: let go while it is hidden.
        up = page.centre('[aria-label="up"]')
        page.browser.touch("touchStart", [(up[0], up[1], 1)])
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.sent.length >= 3", 5))
        page.hide()
        self.assertEqual(page.sent(), [(UP, True), (UP, False)] * 2, "let go as the page hides")
        self.assertEqual(page.browser.evaluate("document.querySelectorAll('.pad.held').length"), 0)
        page.show()
        page.browser.touch("touchEnd", [(up[0], up[1], 1)])
        page.browser.pump(0.2)
        self.assertEqual(page.sent(), [(UP, True), (UP, False)] * 2, "the late lift is nothing")
        self.assertEqual(page.problems(), [])

    def test_a_blur_stops_the_frames_until_an_arrow(self):
        page = self.open(start=False)
        start_without_the_focus(page)
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.assertTrue(page.browser.wait_for("document.hasFocus()", 5))
        page.wait_frames(250)  # in play, the craft falling towards the first column
        # Left held as the window loses the focus, and let go of while it is away. (At the
        # left edge left moves nothing, so the craft's fall is the same whatever the frames
        # that take the press and the release.)
        page.browser.evaluate("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft'}))")
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": False})
        self.assertEqual(page.wait_notice(PAUSED, 5), PAUSED)
        stopped = page.frames()
        picture = page.canvas()
        page.browser.pump(2.0)
        page.browser.evaluate("window.dispatchEvent(new KeyboardEvent('keyup', {key: 'ArrowLeft'}))")
        self.assertEqual(page.frames(), stopped, "no frames while the window is left")
        # The focus back, the game stays paused until an arrow.
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.assertTrue(page.browser.wait_for("document.hasFocus()", 5))
        page.browser.pump(0.3)
        self.assertEqual((page.frames(), page.notice()), (stopped, PAUSED))
        self.assertEqual(page.canvas().rgb_bytes, picture.rgb_bytes, "on the same frame")
        page.key("keyDown", "ArrowLeft")
        page.key("keyUp", "ArrowLeft")
        # The next frame is the one that was due: the crash comes on the 161st frame of play,
        # as with no pause.
        seen = page.wait_captions(1, "game over! your score: 1")
        frame = {caption["title"]: caption["frame"] for caption in seen}
        self.assertEqual(frame["game over! your score: 1"] - frame[FIRST_PLAY], 161)
        self.assertEqual(page.sent(), [(LEFT, True), (LEFT, False)] * 2)
        self.assertEqual(page.problems(), [])

    def test_the_pause_button_takes_a_finger(self):
        page = self.open(metrics=(375, 667, 2), touch=True)
        page.wait_frames(60)
        button = page.centre("#pause")
        page.browser.touch("touchStart", [(button[0], button[1], 1)])
        page.browser.touch("touchEnd", [])
        self.assertEqual(page.wait_notice(PAUSED, 5), PAUSED)
        self.assertEqual(page.browser.evaluate("document.getElementById('pause').getAttribute('aria-pressed')"),
                         "true")
        stopped = page.frames()
        page.browser.pump(0.5)
        self.assertEqual(page.frames(), stopped)
        # The same button goes on, and so would a tap anywhere else or an arrow.
        page.browser.touch("touchStart", [(button[0], button[1], 1)])
        page.browser.touch("touchEnd", [])
        page.wait_frames(stopped + 10, 10)
        self.assertEqual(page.notice(), "")
        self.assertEqual(page.browser.evaluate("document.getElementById('pause').getAttribute('aria-pressed')"),
                         "false")
        self.assertEqual(page.sent(), [])
        self.assertEqual(page.problems(), [])

    def test_a_replay_paused_goes_on_to_the_same_captions(self):
        expected = through_the_game_over(changes(golden_expected("steering")))
        page = self.open(start=False)
        page.browser.open(page.server.url + "#" + golden_link("steering"), before_load=WATCH)
        page.wait_frames(300)
        page.browser.click(*page.centre("#pause"))
        self.assertEqual(page.wait_notice(PAUSED, 5), PAUSED)
        stopped = page.frames()
        page.browser.pump(1.0)
        self.assertEqual(page.frames(), stopped, "the replay stops")
        page.browser.click(5, 5)
        self.assertEqual(page.wait_notice("the replay is over", 60), "the replay is over")
        shown = [(seen["frame"], seen["title"]) for seen in page.captions()]
        self.assertEqual(through_the_game_over(shown)[:len(expected)], expected)
        self.assertEqual(page.sent(), [])
        self.assertEqual(page.problems(), [])


class TheWait(PageCase):
    """A page that waits for the player: on its first frame, and after a game over no arrow
    touched, with nothing running meanwhile."""

    def test_the_first_frame_waits_and_teaches_with_nothing_running(self):
        page = self.open(start=False)
        page.browser.open(page.server.url, before_load=WATCH + CALLS)
        self.assertEqual(page.wait_notice(TO_START), TO_START)
        page.browser.pump(0.3)
        asked = page.browser.evaluate("window.gandrelCalls")
        page.browser.pump(1.5)
        self.assertEqual(page.frames(), 1, "held on the first frame")
        self.assertEqual(page.titles(), [TITLE])
        self.assertEqual(len(page.canvas().coloured(152, 0, 168, 240)), 16 * 240, "the title's")
        self.assertEqual(page.browser.evaluate("window.gandrelCalls"), asked,
                         "no refresh and no timer asked for while held")
        # A visitor's first title says how the craft flies, beside the screen, in place of the
        # help, until the first game starts.
        self.assertEqual(teaching(page), [True, False])
        page.save_screenshot("held")
        page.browser.click(5, 5)
        page.wait_captions(1, FIRST_PLAY)
        self.assertEqual(teaching(page), [False, True])
        frame = {caption["title"]: caption["frame"] for caption in page.captions()}
        self.assertEqual(frame[FIRST_PLAY], 160, "the title's frames, the held one first")
        # Back another time, the visitor is not taught again, and the page waits as before.
        page.browser.open(page.server.url, before_load=WATCH)
        page.wait_notice(TO_START)
        self.assertEqual(teaching(page), [False, True])
        self.assertEqual(page.problems(), [])

    def test_an_arrow_a_tap_or_a_gamepad_starts(self):
        ways = {
            "arrow": lambda page: (page.key("keyDown", "ArrowUp"), page.key("keyUp", "ArrowUp")),
            "tap on the screen": lambda page: (
                page.browser.touch("touchStart", [page.centre("#screen") + (1,)]),
                page.browser.touch("touchEnd", [])),
            "gamepad": lambda page: page.browser.evaluate(
                "stubPad.buttons[12] = {pressed: true, value: 1}, true"),
        }
        page = self.open(start=False)
        for name, way in ways.items():
            with self.subTest(way=name):
                page.browser.open(page.server.url, before_load=WATCH + GAMEPAD_STUB)
                page.wait_notice(TO_START)
                # The page's own buttons do what they do, and start nothing.
                page.browser.click(*page.centre("#pause"))
                page.browser.pump(0.3)
                self.assertEqual((page.frames(), page.notice()), (1, TO_START))
                way(page)
                page.wait_frames(20, 10)
                self.assertEqual(page.notice(), "")
        self.assertEqual(page.problems(), [])

    def test_after_an_untouched_closing_it_waits_and_the_link_stays(self):
        page = self.open()
        self.assertEqual(page.wait_notice(TO_FLY_AGAIN), TO_FLY_AGAIN)
        self.assertEqual(page.frames(), 160 + 161 + 319, "the closing's last frame but one")
        link = page.browser.evaluate("document.getElementById('runlink').href")
        # Hidden and shown again, it still waits to fly again.
        page.hide()
        page.show()
        page.browser.pump(0.3)
        self.assertEqual((page.frames(), page.notice()), (640, TO_FLY_AGAIN))
        page.save_screenshot("fly-again")
        page.browser.click(5, 5)
        page.wait_captions(2, FIRST_PLAY)
        # The link to the game that ended stays until the next game ends.
        page.wait_captions(1, "score: 1")
        self.assertEqual(page.browser.evaluate("document.getElementById('runlink').href"), link)
        page.wait_captions(2, "game over! your score: 1")
        self.assertTrue(page.browser.wait_for(
            "document.getElementById('runlink').href != %r" % link, 5), "the next game's link")
        frame = [caption["frame"] for caption in page.captions()]
        self.assertEqual(frame, [0, 160, 260, 321, 641, 741, 802])
        self.assertEqual(page.problems(), [])

    def test_an_arrow_early_in_the_game_over_neither_skips_nor_waits(self):
        # Pressed in the crash itself, within the game over's first 31 frames: the closing runs
        # its course, paced, and the next game starts after it, as the player is there.
        page = self.open()
        page.wait_captions(1, "game over! your score: 1")
        seen_on = page.frames()
        if seen_on >= 321 + 20:
            self.skipTest("the test saw the crash on frame %d: too late to tell" % seen_on)
        page.key("keyDown", "ArrowDown")
        page.key("keyUp", "ArrowDown")
        seen = page.wait_captions(2, FIRST_PLAY)
        frame = {caption["title"]: caption["frame"] for caption in seen}
        self.assertEqual(frame["game over! your score: 1"], 321)
        self.assertEqual(seen[-1]["frame"], 641)
        self.assertGreater(seen[-1]["at"] - frame_time(seen, "game over! your score: 1"), 4000,
                           "paced")
        self.assertEqual(page.notice(), "", "no wait")
        self.assertEqual(page.problems(), [])


class TheSkip(PageCase):
    def test_an_arrow_in_the_game_over_starts_the_next_game_at_once(self):
        page = self.open(start=False)
        page.browser.open(page.server.url, before_load=WATCH + REFRESHES)
        page.start()
        page.wait_captions(1, "game over! your score: 1")
        page.wait_frames(321 + 40)
        # The press counts from when the page hears it: on a busy machine the key itself can
        # take a few refreshes to reach the page.
        page.browser.evaluate("window.addEventListener('keydown', function() {"
                              " window.gandrelPressed = performance.now(); },"
                              " {capture: true, once: true}), true")
        page.key("keyDown", "ArrowDown")
        page.key("keyUp", "ArrowDown")
        seen = page.wait_captions(2, FIRST_PLAY, timeout=5)
        # The same frames, the closing's rest run at once: the next game on the 320th frame
        # of the game over, as ever, in the first refresh or two after the press.
        self.assertEqual([caption["frame"] for caption in seen], [0, 160, 260, 321, 641])
        pressed = page.browser.evaluate("window.gandrelPressed")
        refreshes = [at for at, _ in page.browser.evaluate("window.gandrelRefreshes")
                     if pressed < at <= seen[-1]["at"]]
        self.assertLessEqual(len(refreshes), 2)
        print("an arrow in the game over to %r: %.1f ms"
              % (FIRST_PLAY, seen[-1]["at"] - pressed), file=sys.stderr)
        self.assertEqual(page.notice(), "")
        self.assertEqual(page.problems(), [])


# Run before the page's own scripts: each sound the page starts, timed, with its kind, and the
# audio contexts it makes.
SOUNDS = """
window.gandrelSounds = [];
window.gandrelContexts = 0;
[AudioScheduledSourceNode, AudioBufferSourceNode].forEach(function(kind) {
  var start = kind.prototype.start;
  kind.prototype.start = function() {
    window.gandrelSounds.push({
      at: performance.now(),
      frame: window.gandrel ? window.gandrel.frames : null,
      kind: this.constructor.name,
    });
    return start.apply(this, arguments);
  };
});
window.AudioContext = class extends AudioContext {
  constructor(options) {
    super(options);
    window.gandrelContexts += 1;
  }
};
"""

# Browsers that give a page no sound: none at all, one that refuses to make it, one that never
# lets it start.
NO_SOUND = {
    "no Web Audio": "delete window.AudioContext; delete window.webkitAudioContext;",
    "refused": "window.AudioContext = function() { throw new DOMException('refused', 'NotAllowedError'); };",
    "never started": """
window.AudioContext = class extends AudioContext {
  get state() { return 'suspended'; }
  resume() { return Promise.reject(new DOMException('refused', 'NotAllowedError')); }
};""",
}


class TheSound(PageCase):
    def sounds(self, page):
        return page.browser.evaluate("window.gandrelSounds")

    def test_a_tick_for_each_point_and_a_sound_for_the_crash(self):
        page = self.open(start=False)
        page.browser.open(page.server.url, before_load=WATCH + SOUNDS)
        page.wait_notice(TO_START)
        self.assertEqual(page.browser.evaluate("window.gandrelContexts"), 0, "none before the player")
        page.browser.click(5, 5)
        seen = page.wait_captions(1, "game over! your score: 1")
        self.assertEqual(page.browser.evaluate("window.gandrelContexts"), 1)
        sounds = self.sounds(page)
        # The point's tick, one tone; the crash's noise and tone, each within a frame of its
        # caption, counted in the game's frames (a busy machine may run two in one refresh).
        self.assertEqual([sound["kind"] for sound in sounds],
                         ["OscillatorNode", "AudioBufferSourceNode", "OscillatorNode"])
        for sound, caption in zip(sounds, ["score: 1"] + ["game over! your score: 1"] * 2):
            self.assertLessEqual(abs(sound["frame"] - frame_of(seen, caption)), 1, caption)
        self.assertEqual(page.problems(), [])

    def test_the_sound_button_turns_it_off_and_it_stays_off(self):
        page = self.open(start=False)
        page.browser.open(page.server.url, before_load=WATCH + SOUNDS)
        page.wait_notice(TO_START)
        pressed = "document.getElementById('sound').getAttribute('aria-pressed')"
        self.assertEqual(page.browser.evaluate(pressed), "true")
        page.browser.click(*page.centre("#sound"))
        self.assertEqual(page.browser.evaluate(pressed), "false")
        self.assertEqual(page.notice(), TO_START, "the button starts nothing")
        page.browser.click(5, 5)
        page.wait_captions(1, "game over! your score: 1")
        self.assertEqual(self.sounds(page), [])
        # Kept: off after a reload too, until turned on again.
        page.browser.open(page.server.url, before_load=WATCH + SOUNDS)
        page.wait_notice(TO_START)
        self.assertEqual(page.browser.evaluate(pressed), "false")
        page.browser.click(*page.centre("#sound"))
        self.assertEqual(page.browser.evaluate("localStorage.getItem('gandrel.sound')"), "on")
        page.browser.click(5, 5)
        page.wait_captions(1, "score: 1")
        self.assertEqual([sound["kind"] for sound in self.sounds(page)], ["OscillatorNode"])
        self.assertEqual(page.problems(), [])

    def test_without_sound_the_game_plays_silently(self):
        page = self.open(start=False)
        for name, script in NO_SOUND.items():
            with self.subTest(browser=name):
                page.browser.open(page.server.url, before_load=WATCH + script)
                page.start()
                page.wait_captions(1, "game over! your score: 1")
                self.assertEqual(page.problems(), [])


class TheFailures(PageCase):
    """Never a blank box: a loading line, then one plain line for whatever goes wrong."""

    def site_copy(self, change=None):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        copy_site(folder)
        if change:
            change(folder)
        return folder

    def test_each_failure_has_its_line(self):
        def remove(name):
            return lambda folder: os.remove(os.path.join(folder, name))

        def garble(name):
            def change(folder):
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(b"<html>not the game</html>\n")
            return change

        # name -> (change to the site, the line's start, whether the game still runs)
        cases = {
            "no-gandrel.js": (remove("gandrel.js"), "cannot load gandrel.js: the server answered 404", False),
            "no-gandrel.wasm": (remove("gandrel.wasm"), "cannot load gandrel.wasm: the server answered 404", False),
            "broken-gandrel.js": (garble("gandrel.js"), "gandrel.js is broken: Uncaught SyntaxError", False),
            "broken-gandrel.wasm": (garble("gandrel.wasm"), "gandrel.wasm is broken: CompileError", False),
            "no-sprites.bmp": (remove("sprites.bmp"), "cannot load sprites.bmp: the server answered 404 File not found; "
                               "the game plays on without its pictures", True),
            "no-page.js": (remove("page.js"), "cannot load page.js: the server answered 404 File not found", False),
            "no-fit.js": (remove("fit.js"), "cannot load page.js: the browser would not run it, or a module it "
                          "needs did not come", False),
        }
        for name, (change, line, runs) in cases.items():
            with self.subTest(case=name):
                page = Page(self.site_copy(change))
                try:
                    self.assertTrue(page.wait_notice(line, 20).startswith(line))
                    page.save_screenshot("failure-" + name)
                    if runs:
                        page.wait_captions(1, TITLE)
                        page.start()
                        self.assertTrue(page.notice().startswith(line), "the first failure stays")
                        # A game with no pictures, whose walls cannot be seen, is no best score.
                        page.wait_captions(1, "game over! your score: 1")
                        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"),
                                         "best: 0")
                        self.assertIsNone(page.browser.evaluate("localStorage.getItem('gandrel.bests')"))
                finally:
                    page.close()
        with self.subTest(case="from-the-disk"):
            page = Page(url="file://" + os.path.join(self.site_copy(), "index.html"))
            try:
                self.assertIn("scripts/web.sh --serve", page.notice())
                page.save_screenshot("failure-from-the-disk")
            finally:
                page.close()

    def test_a_sheet_that_never_comes(self):
        page = self.open(stalled=["sprites.bmp"], start=False)
        # While it waits, the page says for what; past the bound, the game starts without it.
        self.assertEqual(page.wait_notice("loading sprites.bmp", 10), "loading sprites.bmp…")
        page.save_screenshot("loading")
        self.assertEqual(page.titles(), [])
        line = page.wait_notice("did not come", 30)
        self.assertEqual(line, "sprites.bmp did not come within 15 seconds; the game plays on "
                               "without its pictures — " + TO_START)
        page.wait_captions(1, TITLE, 10)
        page.save_screenshot("failure-sheet-never-comes")


class TheLoading(PageCase):
    def test_on_a_slow_network_everything_loads_at_once_and_compressed(self):
        # On a slow network (400 ms of latency, 50 kB/s) every request starts before any of the
        # page's modules and the game's three files has come, each once, and each comes in
        # compressed (the time to the first frame is printed: a figure, not a test).
        chromium = Browser()
        self.addCleanup(chromium.close)
        chromium.call("Network.enable")
        chromium.call("Network.emulateNetworkConditions", {
            "offline": False, "latency": 400, "downloadThroughput": 50000, "uploadThroughput": 50000})
        page = self.open(chromium=chromium, start=False)
        page.wait_frames(1, 60)
        first_frame = page.browser.evaluate("window.gandrelSeen.captions[0].at")
        wanted = sorted(name for name in os.listdir(SITE) if name.endswith((".js", ".wasm", ".bmp"))
                        and name != "sw.js")
        names = {}
        order = []
        encodings = {}
        for event in list(page.browser.events):
            params = event.get("params", {})
            if event["method"] == "Network.requestWillBeSent":
                name = params["request"]["url"].rsplit("/", 1)[-1]
                if name in wanted:
                    names[params["requestId"]] = name
                    order.append(("sent", name))
            elif event["method"] == "Network.responseReceived" and params["requestId"] in names:
                headers = {key.lower(): value for key, value in params["response"]["headers"].items()}
                encodings[names[params["requestId"]]] = headers.get("content-encoding")
            elif event["method"] == "Network.loadingFinished" and params["requestId"] in names:
                order.append(("came", names[params["requestId"]]))
        print("first frame on a slow network after %.0f ms; %r" % (first_frame, order), file=sys.stderr)
        self.assertEqual(sorted(order[:len(wanted)]), [("sent", name) for name in wanted])
        self.assertEqual(len([1 for kind, _ in order if kind == "sent"]), len(wanted), "each once")
        # Brotli where the browser takes it (Chromium does only over https), gzip otherwise.
        self.assertEqual(sorted(encodings), wanted)
        self.assertEqual(len(set(encodings.values())), 1, encodings)
        self.assertIn(encodings["gandrel.wasm"], ("br", "gzip"))
        self.assertEqual(page.problems(), [])

    def test_the_loading_line_is_the_pages_own(self):
        # With its script held back, the page says what it is loading all the same.
        # (A page whose module never comes never fires its load event: it is not waited for.)
        page = self.open(stalled=["page.js"], url="about:blank")
        page.browser.call("Page.navigate", {"url": page.server.url})
        self.assertTrue(page.browser.wait_for("document.getElementById('notice') != null", 20))
        page.browser.pump(0.5)
        self.assertEqual(page.notice(), "loading gandrel.js, gandrel.wasm, sprites.bmp…")
        page.save_screenshot("loading-before-the-script")

    def test_what_the_server_sends_each_browser(self):
        # scripts/web.sh --serve's own handler: brotli to a browser that takes it, then gzip, and
        # the file as it is to one that takes neither, or where it changed since it was compressed.
        page = self.open()
        cases = [("br, gzip", "br"), ("gzip, deflate", "gzip"), ("br;q=0, gzip", "gzip"), ("", None),
                 ("identity", None)]
        for accepted, encoding in cases:
            with self.subTest(accepted=accepted):
                request = urllib.request.Request(page.server.url + "gandrel.wasm",
                                                 headers={"Accept-Encoding": accepted})
                with urllib.request.urlopen(request) as answer:
                    body = answer.read()
                    self.assertEqual(answer.headers.get("Content-Encoding"), encoding)
                    self.assertEqual(answer.headers.get("Content-Type"), "application/wasm")
                    self.assertEqual(answer.headers.get("Vary"), "Accept-Encoding")
                with open(os.path.join(SITE, "gandrel.wasm" + {"br": ".br", "gzip": ".gz", None: ""}[encoding]),
                          "rb") as file:
                    self.assertEqual(body, file.read())
        with open(os.path.join(SITE, "gandrel.wasm"), "rb") as file:
            self.assertEqual(gzip.decompress(open(os.path.join(SITE, "gandrel.wasm.gz"), "rb").read()), file.read())
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        for name in ("index.html", "index.html.br"):
            shutil.copy2(os.path.join(SITE, name), folder)
        with open(os.path.join(folder, "index.html"), "a") as changed:
            changed.write("<!-- changed -->\n")
        server = SiteServer(folder)
        self.addCleanup(server.stop)
        request = urllib.request.Request(server.url, headers={"Accept-Encoding": "br"})
        with urllib.request.urlopen(request) as answer:
            self.assertIsNone(answer.headers.get("Content-Encoding"))
            self.assertTrue(answer.read().endswith(b"<!-- changed -->\n"))


class TheLinesAndControls(PageCase):
    def test_a_refused_link_and_a_games_link_keep_a_small_phones_scale(self):
        # A landscape phone of 640 by 320 at 2, a refused link's line, then a game's link beside
        # it: the lines give way, the screen keeps 2, and everything stays in view unscrolled.
        page = self.open(metrics=(640, 320, 2), touch=True, url="about:blank")
        page.browser.open(page.server.url + "#run=1.garbled", before_load=WATCH)
        page.wait_notice("cannot play this link")
        page.start()
        page.browser.wait_for("!document.getElementById('runlink').hidden", 30)
        page.settle()
        page.save_screenshot("small-phone-refused-link")
        left, top, right, bottom = page.box("#screen")
        self.assertAlmostEqual((right - left) * 2, 640, delta=0.05)
        for selector in ("#screen", "#caption", "#notice", "#runlink", "#copy", "#move", "#climb",
                         "#sound", "#pause"):
            l, t, r, b = page.box(selector)
            self.assertTrue(0 <= l and r <= 640 and 0 <= t and b <= 320, "%s at %r" % (selector, (l, t, r, b)))
        self.assertEqual(page.browser.evaluate("[scrollX, scrollY, document.scrollingElement.scrollHeight]"),
                         [0, 0, 320])

    def test_every_controls_border_stands_out_from_the_page(self):
        # At least 3:1 against the page's colour, for every button and the link's field.
        page = self.open(metrics=(375, 667, 2), touch=True)
        page.wait_captions(1, TITLE)
        page.browser.evaluate("document.querySelectorAll('button, input').forEach(e => e.hidden = false)")
        seen = page.browser.evaluate(
            "[getComputedStyle(document.body).backgroundColor].concat([...document.querySelectorAll("
            "'button, input')].map(e => [e.id || e.getAttribute('aria-label'), getComputedStyle(e).borderTopColor]))")
        page_colour, controls = rgb_of(seen[0]), seen[1:]
        self.assertEqual(len(controls), 12)
        for name, colour in controls:
            self.assertGreaterEqual(contrast(rgb_of(colour), page_colour), 3, name)

    def test_copy_on_an_origin_that_is_not_secure_and_the_share_sheet(self):
        # On an address that is not this machine's, the clipboard's call is missing: the link
        # shows in a field, selected, for the browser's copy or the player's own.
        chromium = Browser(host="gandrel.test")
        self.addCleanup(chromium.close)
        page = self.open(chromium=chromium, url="about:blank")
        address = page.server.url.replace("127.0.0.1", "gandrel.test")
        page.browser.open(address, before_load=WATCH)
        self.assertEqual(page.browser.evaluate("[isSecureContext, 'clipboard' in navigator, 'serviceWorker' in navigator]"),
                         [False, False, False])
        page.start()
        link = link_after(page, 1)
        self.assertTrue(page.browser.evaluate("document.getElementById('shareit').hidden"), "no share sheet here")
        x, y = page.centre("#copy")
        page.browser.click(x, y)
        page.browser.pump(0.2)
        self.assertEqual(page.browser.evaluate(
            "(f => [f.hidden, f.value, f.selectionStart, f.selectionEnd, document.activeElement == f])"
            "(document.getElementById('linkfield'))"), [False, link, 0, len(link), True])
        self.assertEqual(page.problems(), [])
        # Where the browser has a share sheet (a stand-in here), it is offered the link.
        page.browser.open(page.server.url, before_load=WATCH + SHARE_STUB)
        page.start()
        link = link_after(page, 1)
        x, y = page.centre("#shareit")
        page.browser.click(x, y)
        self.assertTrue(page.browser.wait_for("window.shared.length == 1", 5))
        self.assertEqual(page.browser.evaluate("window.shared[0].url"), link)
        self.assertEqual(page.problems(), [])


# A stand-in for the system's share sheet, which headless Chromium has not.
SHARE_STUB = """
window.shared = [];
Object.defineProperty(Navigator.prototype, 'share',
                      {value: function(what) { window.shared.push(what); return Promise.resolve(); }});
"""


def rgb_of(css):
    return tuple(int(part) for part in css[css.index("(") + 1:css.index(")")].split(",")[:3])


def contrast(one, other):
    """The contrast ratio of two colours, as the accessibility guidelines define it."""
    def luminance(rgb):
        channels = [c / 255 for c in rgb]
        channels = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]
    light, dark = sorted((luminance(one), luminance(other)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


class Offline(PageCase):
    """The page kept by its service worker: a second visit plays with the server gone, a new
    version served is taken, and Chromium finds the page installable."""

    def test_a_second_visit_plays_with_the_network_gone(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        copy_site(folder)
        page = self.open(folder)
        page.wait_captions(1, TITLE)
        self.assertTrue(page.browser.wait_for(
            "navigator.serviceWorker.ready.then(r => !!r.active && !!navigator.serviceWorker.controller)", 30))
        self.assertEqual(page.browser.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
        manifest = json.loads(page.browser.call("Page.getAppManifest")["data"])
        self.assertEqual((manifest["name"], manifest["display"], manifest["background_color"]),
                         ("gandrel", "standalone", "#202020"))
        self.assertEqual(sorted(icon["sizes"] for icon in manifest["icons"]), ["192x192", "512x512"])
        for icon in manifest["icons"]:
            with Image.open(os.path.join(SITE, icon["src"])) as picture:
                self.assertEqual("%dx%d" % picture.size, icon["sizes"])
        # The server stopped: the page comes from what the worker kept, and plays.
        url = page.server.url
        page.server.stop()
        page.browser.open(url, before_load=WATCH)
        page.start()
        page.wait_captions(1, FIRST_PLAY)
        self.assertEqual(page.notice(), "")
        self.assertEqual(page.problems(), [])
        # Served again with a new version: the visit after the one that finds it plays it.
        with open(os.path.join(folder, "index.html"), "a") as changed:
            changed.write("<p id='new-version'></p>\n")
        with open(os.path.join(folder, "sw.js")) as worker:
            text = worker.read()
        with open(os.path.join(folder, "sw.js"), "w") as worker:
            worker.write(re.sub(r"const BUILD = '[^']*'", "const BUILD = 'new'", text))
        page.server = SiteServer(folder, port=int(url.rsplit(":", 1)[1].strip("/")))
        page.browser.open(url, before_load=WATCH)
        self.assertTrue(page.browser.wait_for(
            "caches.keys().then(names => names.length == 1 && names[0].endsWith('-new'))", 30))
        page.browser.open(url, before_load=WATCH)
        self.assertTrue(page.browser.evaluate("!!document.getElementById('new-version')"))
        page.wait_captions(1, TITLE)
        self.assertEqual(page.problems(), [])



def desktop(tool, *arguments, script=None):
    """What a desktop tool prints for `arguments`, with `script` on its standard input."""
    done = subprocess.run([os.path.join(DESKTOP, tool)] + list(arguments), input=script,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError("%s %s: %s" % (tool, " ".join(arguments), done.stderr))
    return done.stdout


def changes(trace):
    """A trace's captions, as (frame, caption) for each change, the start-up's as frame 0."""
    found = []
    for line in trace.splitlines():
        frame, caption = int(line.split(" ", 1)[0]), line.rsplit(" | ", 1)[1]
        if not found:
            found.append((0, caption))
        elif found[-1][1] != caption:
            found.append((frame, caption))
    return found


def through_the_game_over(found, first=0):
    """The changes from frame `first` up to the first game over after it, that one included."""
    kept = []
    for frame, caption in found:
        if frame >= first:
            kept.append((frame, caption))
            if caption.startswith("game over!"):
                break
    return kept


def traced_link(fragment):
    """A link turned into a script by the desktop's trace tool, and that script's trace."""
    script = desktop("gandrel-trace", "--from-link", fragment)
    options = script.split("\n", 1)[0][len("# trace: "):].split()
    return options, desktop("gandrel-trace", *options, "--script", "-", script=script)


def link_after(page, game_overs):
    """The link the page offers once `game_overs` games are over."""
    if not page.browser.wait_for("%s >= %d && !document.getElementById('runlink').hidden"
                                 % (GAME_OVERS, game_overs), 40):
        raise AssertionError("no link after game over %d" % game_overs)
    return page.browser.evaluate("document.getElementById('runlink').href")


def craft_colours():
    """The colours of the craft's picture that no wall has, as 0xRRGGBB."""
    sheet = sheets.read_sheet(os.path.join(SITE, "sprites.bmp"))
    craft = {sheet.getpixel((x, y)) for y in range(16) for x in range(16)}
    wall = {sheet.getpixel((x, y)) for y in range(240) for x in range(16, 32)}
    return sorted(r << 16 | g << 8 | b for r, g, b in craft - wall - {(255, 255, 255)})


# The top row of the craft's colours on the left of the canvas, or -1.
CRAFT_ROW = """(function(colours) {
  var data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 48, 240).data;
  for (var i = 0; i < data.length; i += 4) {
    if (colours.indexOf(data[i] << 16 | data[i + 1] << 8 | data[i + 2]) >= 0) {
      return Math.floor(i / 4 / 48);
    }
  }
  return -1;
})(%s)"""

GAME_OVERS = "window.gandrelSeen.captions.filter(c => c.title.indexOf('game over!') == 0).length"

# Run before the page's own scripts: every refresh of the display once the game has run a
# frame, as its time and the frames run by then.
REFRESHES = """
window.gandrelRefreshes = [];
(function seen(now) {
  if (window.gandrel && window.gandrel.frames > 0) {
    window.gandrelRefreshes.push([now, window.gandrel.frames]);
  }
  requestAnimationFrame(seen);
})(0);
"""


def refreshes_shown(refreshes, seconds, skip_ms=500):
    """What each refresh showed over `seconds`, from `skip_ms` after the first frame: how many
    showed no new frame, one, two, or more; the refreshes a second and frames a second; and
    how many refreshes came between one that showed two and the next."""
    start = refreshes[0][0] + skip_ms
    kept = [(at, frames) for at, frames in refreshes if start <= at <= start + seconds * 1000]
    shown = [later[1] - earlier[1] for earlier, later in zip(kept, kept[1:])]
    elapsed = (kept[-1][0] - kept[0][0]) / 1000
    doubles = [i for i, count in enumerate(shown) if count == 2]
    return {
        "refreshes": len(shown),
        "none": shown.count(0),
        "one": shown.count(1),
        "two": shown.count(2),
        "more": len([count for count in shown if count > 2]),
        "hz": len(shown) / elapsed,
        "frames_per_s": (kept[-1][1] - kept[0][1]) / elapsed,
        "between_doubles": [later - earlier for earlier, later in zip(doubles, doubles[1:])],
    }


# Run before the page's own scripts: counts every refresh and timer the page asks for.
CALLS = """
window.gandrelCalls = 0;
['requestAnimationFrame', 'setTimeout', 'setInterval'].forEach(function(name) {
  var asked = window[name];
  window[name] = function() {
    window.gandrelCalls += 1;
    return asked.apply(window, arguments);
  };
});
"""

# Whether the teaching line and the usual help are in view.
TEACHING = """[document.getElementById('teach'), document.getElementById('usual-help')].map(
  function(line) { return getComputedStyle(line).visibility == 'visible'; })"""


def teaching(page):
    return page.browser.evaluate(TEACHING)


def start_without_the_focus(page):
    """Starts the held game with a pointer event of the page's own: one through the browser's
    input would give the page the real focus, which headless Chromium never takes away, so
    that its emulated focus could no longer be taken away either."""
    page.wait_notice(TO_START)
    page.browser.evaluate("document.body.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true})), true")
    if not page.browser.wait_for("document.getElementById('notice').textContent == ''", 10):
        raise AssertionError("the game did not start")


def frame_time(captions, title):
    return next(caption["at"] for caption in captions if caption["title"] == title)


def frame_of(captions, title):
    """The count of the frame that first showed `title`."""
    return next(caption["frame"] for caption in captions if caption["title"] == title)


def golden_expected(name):
    with open(os.path.join(GOLDEN, name + ".expected")) as file:
        return file.read()


def keeps_the_beat(shown):
    """Whether every refresh of a 60 Hz display showed one frame, or (one in 24) two: 62.5 a
    second. A browser that could not refresh at 60 Hz at all (a machine too busy to draw)
    tells nothing of how evenly the doubles come, nor of the rate (the clock drops what it owes
    after a long stall, on purpose): there, every refresh it drew must still show a frame."""
    if abs(shown["hz"] - 60) >= 0.5:
        # The rate is no check here: after each stall the clock drops the frames it owes.
        print("a busy browser at %.1f Hz: %.2f frames a second" % (shown["hz"], shown["frames_per_s"]),
              file=sys.stderr)
        return shown["none"] == 0
    # A refresh the machine drew late shows the frame it owes with the next one, a double out
    # of turn, and each such refresh makes at most two spacings uneven: most must be even.
    gaps = shown["between_doubles"]
    even = sum(1 for gap in gaps if 22 <= gap <= 26)
    return (shown["none"] == 0 and shown["more"] == 0
            and abs(shown["frames_per_s"] - 62.5) < 0.3
            and len(gaps) > 0 and even >= 0.8 * len(gaps))


def golden_link(name):
    """The link the desktop's trace tool makes of a golden replay's script."""
    script = os.path.join(GOLDEN, name + ".script")
    with open(script) as file:
        options = file.readline()[len("# trace: "):].split()
    return desktop("gandrel-trace", *options, "--link", script).strip()


def fly(page, stop, row=105, seconds=30):
    """Flies as a player at the keyboard would, with up alone, holding the craft about `row`
    for up to `seconds`, until the JavaScript `stop` is true; then lets it fall."""
    read = CRAFT_ROW % craft_colours()
    offset = craft_corner()[1]
    held = False
    deadline = time.monotonic() + seconds
    while not page.browser.evaluate(stop):
        top = page.browser.evaluate(read)
        top = None if top < 0 or time.monotonic() > deadline else top - offset
        if top is not None and top > row + 4 and not held:
            page.key("keyDown", "ArrowUp")
            held = True
        elif (top is None or top < row - 4) and held:
            page.key("keyUp", "ArrowUp")
            held = False
        page.browser.pump(0.01)
    if held:
        page.key("keyUp", "ArrowUp")


KEY_CODE = {"up": UP, "down": DOWN, "left": LEFT, "right": RIGHT}


def held_pads(page):
    return page.browser.evaluate("[...document.querySelectorAll('.pad.held')].map(pad => pad.dataset.arrow)")


def slide(page, start, end, finger, others=(), down=False, steps=8):
    """A real finger put down at `start` (unless it is `down` there already), beside the fingers
    `others` held down, and slid to `end` in small steps, without lifting."""
    points = list(others)
    if not down:
        page.browser.touch("touchStart", [(start[0], start[1], finger)] + points)
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step / steps
        y = start[1] + (end[1] - start[1]) * step / steps
        page.browser.touch("touchMove", [(x, y, finger)] + points)
    page.browser.pump(0.05)


class TheLinks(PageCase):
    """Links to runs: a game played on the page, linked, replayed by the desktop's trace tool to
    the same captions at the same frames, and the page playing back a link the desktop made."""

    def link_after(self, page, game_overs):
        return link_after(page, game_overs)

    def replay(self, page, address, keys=True):
        """Opens a link, presses keys that must steer nothing while it plays, and returns the
        captions it showed once it is over."""
        page.browser.open(address, before_load=WATCH)
        page.wait_notice("a shared run, played back", 20)
        if keys:
            page.wait_captions(1, FIRST_PLAY)
            for name in ("ArrowRight", "ArrowDown", "ArrowUp"):
                page.key("keyDown", name)
                page.browser.pump(0.2)
                page.key("keyUp", name)
        page.wait_notice("the replay is over", 120)
        self.assertEqual(page.sent(), [], "a replay takes no keys")
        return [(seen["frame"], seen["title"]) for seen in page.captions()]

    def test_each_game_played_replays_on_the_desktop_and_back_on_the_page(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        fly(page, GAME_OVERS + " >= 1")
        first = self.link_after(page, 1)
        page.save_screenshot("link")
        if LINK_SCREENSHOT:
            with open(LINK_SCREENSHOT, "wb") as out:
                out.write(page.browser.screenshot_png())
        # Right pressed in the game over and held into the next game, which then flies as well.
        page.browser.pump(1.0)
        page.key("keyDown", "ArrowRight")
        page.wait_captions(2, FIRST_PLAY)
        page.browser.pump(0.15)
        page.key("keyUp", "ArrowRight")
        fly(page, GAME_OVERS + " >= 2")
        second = self.link_after(page, 2)
        played = [(seen["frame"], seen["title"]) for seen in page.captions()]
        self.assertEqual(page.problems(), [])

        # The first game: the same captions at the same frames, its game over the link's last.
        options, trace = traced_link(first.split("#", 1)[1])
        self.assertEqual(changes(trace), through_the_game_over(played))
        self.assertEqual(int(options[options.index("--frames") + 1]), through_the_game_over(played)[-1][0])
        # The second, as the second game of a run left alone until then.
        restart = [frame for frame, caption in played if caption == FIRST_PLAY][1]
        shift = 641 - restart
        options, trace = traced_link(second.split("#", 1)[1])
        later = [(frame + shift, caption) for frame, caption in through_the_game_over(played, restart)]
        self.assertEqual(through_the_game_over(changes(trace), 641), later)
        print("links of %d and %d characters: %s"
              % (len(first.split("#", 1)[1]), len(second.split("#", 1)[1]), later), file=sys.stderr)

        # Played back on the page, the second game shows from its start, its captions at the frames
        # of the run the link holds.
        shown = self.replay(page, second)
        self.assertEqual(shown[0], (0, TITLE))
        self.assertEqual(through_the_game_over(shown, 641), later)
        seed = options[options.index("--seed") + 1]
        self.assertTrue(page.browser.evaluate("document.getElementById('fly').href").endswith("#seed=" + seed))
        page.save_screenshot("replay-over")
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"),
                         "best: %d" % max(int(c.rsplit(" ", 1)[1]) for _, c in played if c.startswith("game over")),
                         "a replay's game over is no score of the visitor's")
        self.assertEqual(page.problems(), [])

    def test_a_golden_replays_link_plays_back_to_the_same_captions(self):
        script = os.path.join(GOLDEN, "steering.script")
        with open(script) as file:
            options = file.readline()[len("# trace: "):].split()
        with open(os.path.join(GOLDEN, "steering.expected")) as file:
            expected = through_the_game_over(changes(file.read()))
        fragment = desktop("gandrel-trace", *options, "--link", script).strip()
        page = self.open(start=False)
        shown = self.replay(page, page.server.url + "#" + fragment)
        self.assertEqual(through_the_game_over(shown)[:len(expected)], expected)
        self.assertTrue(page.browser.evaluate("document.getElementById('fly').href")
                        .endswith("#seed=" + options[options.index("--seed") + 1]))
        # Its game over (a score of 11) is no score of the visitor's, whose browser is new.
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 0")
        self.assertIsNone(page.browser.evaluate("localStorage.getItem('gandrel.bests')"))
        self.assertEqual(page.problems(), [])

    def test_a_seed_link_flies_that_seeds_tunnel(self):
        seed = "1700007919"
        page = self.open(start=False)
        # A seed's tunnel starts at once, as whoever opened the link asked for it.
        page.browser.open(page.server.url + "#seed=" + seed, before_load=WATCH)
        page.wait_captions(1, FIRST_PLAY)
        # Kept in the first passages until the first column that came back is on the screen,
        # then paused there.
        fly(page, "window.gandrel.frames >= 340")
        page.hide()
        frame = page.frames()
        picture = page.canvas()
        page.show()
        flown = desktop("gandrel-pilot", seed, str(frame))
        trace = desktop("gandrel-trace", "--seed", seed, "--frames", str(frame), "--script", "-",
                        script=flown).splitlines()
        # A frame draws the columns as the frame before left them, then moves them on.
        before = trace[frame - 2].split(" | ")
        self.assertEqual(before[0].split()[1], "0", "the desktop's pilot is still flying")
        columns = [int(word) for word in before[1].split()]
        gap, x, y = columns[0:3]
        self.assertLess(x, 320 - 16, "the first column that came back is on the screen")
        top, bottom = max(0, y - gap // 2 + 240), min(240, y + gap // 2 + 240)
        for column in range(x, min(x + 16, 320)):
            rows = [picture.is_white(column, row) for row in range(240)]
            self.assertEqual(rows, [False] * top + [True] * (bottom - top) + [False] * (240 - bottom),
                             "column %d of the screen, frame %d" % (column, frame))
        other = desktop("gandrel-trace", "--seed", str(int(seed) + 1), "--frames", str(frame),
                        "--script", "-", script=flown).splitlines()[frame - 2].split(" | ")[1]
        self.assertNotEqual(other.split()[0:3:2], before[1].split()[0:3:2], "another seed differs")
        self.assertEqual(page.problems(), [])

    def test_what_is_no_link_is_refused_in_one_line_and_a_new_run_starts(self):
        script = os.path.join(GOLDEN, "held_from_title.script")
        fragment = desktop("gandrel-trace", "--seed", "3", "--frames", "340", "--link", script).strip()
        garbled = fragment[:-6] + ("B" if fragment[-6] == "A" else "A") + fragment[-5:]
        cases = {
            "cut": (fragment[:-3], "it is cut short"),
            "garbled": (garbled, "it is garbled"),
            "oversized": ("run=1." + "A" * 20000, "it is longer than the 16384 characters a link may have"),
            "not the game's": ("section-2", "it is not a link to a run of gandrel"),
        }
        page = self.open(start=False)
        for name, (text, why) in cases.items():
            with self.subTest(case=name):
                page.browser.open(page.server.url + "#" + text, before_load=WATCH)
                line = "cannot play this link: %s; here is a new run instead" % why
                # The new run waits for the player, as any run on the clock's seed does.
                self.assertEqual(page.wait_notice(TO_START, 20), line + " — " + TO_START)
                page.key("keyDown", "ArrowUp")
                page.key("keyUp", "ArrowUp")
                page.wait_captions(1, FIRST_PLAY)
                self.assertEqual(page.notice(), line)
                self.assertEqual(page.sent(), [(UP, True), (UP, False)], "the new run is live")
                self.assertEqual(page.problems(), ["gandrel: " + line])


class WhatAPlayerKeeps(PageCase):
    def test_the_best_of_each_tunnel_is_kept_across_a_reload(self):
        page = self.open()
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 0")
        seed = link_after(page, 1).split("#run=1.", 1)[1].split(".", 1)[0]
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 1")
        # The same tunnel again keeps its best; another tunnel has its own.
        page.browser.open(page.server.url + "#seed=" + seed, before_load=WATCH)
        page.wait_captions(1, FIRST_PLAY)
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 1")
        page.browser.open(page.server.url + "#seed=" + str(int(seed) ^ 1), before_load=WATCH)
        page.wait_captions(1, FIRST_PLAY)
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 0")
        self.assertEqual(page.problems(), [])

    def test_names_and_fullscreen(self):
        page = self.open(metrics=(375, 667, 2), touch=True)
        page.wait_captions(1, TITLE)
        # The names assistive tools (and tests) find things by.
        named = {}
        for node in page.browser.call("Accessibility.getFullAXTree")["nodes"]:
            name = node.get("name", {}).get("value")
            if name and not node.get("ignored"):
                named.setdefault(node["role"]["value"], []).append(name)
        self.assertEqual(sorted(named["button"]),
                         ["down", "fullscreen", "ghost", "left", "pause", "right", "sound", "tunnel of the day", "up"])
        self.assertIn("gandrel: the game's screen, where the craft flies through the tunnel",
                      named["image"])
        x, y = page.centre("#fullscreen")
        page.browser.touch("touchStart", [(x, y, 1)])
        page.browser.touch("touchEnd", [])
        self.assertTrue(page.browser.wait_for("document.fullscreenElement == document.documentElement", 10))
        page.settle()
        self.assertEqual(page.browser.evaluate("document.getElementById('fullscreen').getAttribute('aria-pressed')"),
                         "true")
        width, height = page.browser.evaluate("[visualViewport.width, visualViewport.height]")
        for selector in ("#caption", "#screen", "#move", "#climb"):
            l, t, r, b = page.box(selector)
            self.assertTrue(0 <= l and r <= width and 0 <= t and b <= height, selector)
        page.save_screenshot("fullscreen")
        page.browser.evaluate("document.exitFullscreen().then(() => true)")
        self.assertEqual(page.problems(), [])


def sheet_cases():
    """The sheets every build must cope with (sheets.sheet_cases): name -> (writes
    sprites.bmp into a folder, the title strip drawn). A page has no FIFOs or devices."""
    return sheets.sheet_cases(os.path.join(SITE, "sprites.bmp"))


# Storage as some browsers have it: full (every write refused), blocked (every read and write
# refused, as a private window's may be), or missing altogether.
STORAGE_STUBS = {
    "full": """Storage.prototype.setItem = function() {
      throw new DOMException('full', 'QuotaExceededError'); };""",
    "blocked": """Storage.prototype.getItem = Storage.prototype.setItem = function() {
      throw new DOMException('blocked', 'SecurityError'); };""",
    "missing": """Object.defineProperty(window, 'localStorage', {get: function() {
      throw new DOMException('missing', 'SecurityError'); }});""",
}

# Whether the canvas shows the ghost in the craft's first column: a colour of neither the
# passage, the walls nor the craft, the translucent craft over white.
GHOST_SEEN = """(function() {
  var data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 16, 240).data;
  var craft = %s;
  for (var i = 0; i < data.length; i += 4) {
    var rgb = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    if (rgb != 0xffffff && craft.indexOf(rgb) < 0 && data[i] + data[i + 1] + data[i + 2] > 400) {
      return true;
    }
  }
  return false;
})()"""


def reopen(page, address, before_load=WATCH):
    """Opens `address` anew, though it be the address the page has now."""
    page.browser.open("about:blank")
    page.browser.open(address, before_load=before_load)


def best_line(page):
    return page.browser.evaluate("document.getElementById('best').textContent")


class TheTunnelOfTheDay(PageCase):
    def test_the_button_flies_todays_tunnel_the_same_in_two_fresh_browsers(self):
        def today():
            return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        seeds = []
        for _ in range(2):
            page = self.open(start=False)
            page.browser.open(page.server.url, before_load=WATCH + SHARE_STUB)
            page.wait_captions(1, TITLE)
            x, y = page.centre("#day")
            before = today()
            page.browser.click(x, y)
            # The date's tunnel starts at once, as a link's does (the date read on either side
            # of the click, should midnight come between).
            self.assertTrue(page.browser.wait_for("location.hash.indexOf('#day=') == 0", 10))
            day = page.browser.evaluate("location.hash").split("=", 1)[1]
            self.assertIn(day, (before, today()))
            page.wait_captions(1, FIRST_PLAY)
            link = link_after(page, 1)
            seeds.append(link.split("#run=1.", 1)[1].split(".", 1)[0])
            # The share text names the date and the score, followed by the link: in the field
            # the copy button fills, and through the share sheet (a stand-in here).
            self.assertEqual(page.browser.evaluate("document.getElementById('linkfield').value"),
                             "gandrel · day %s · score 1 %s" % (day, link))
            x, y = page.centre("#shareit")
            page.browser.click(x, y)
            self.assertTrue(page.browser.wait_for("window.shared.length == 1", 5))
            self.assertEqual(page.browser.evaluate("[window.shared[0].text, window.shared[0].url]"),
                             ["gandrel · day %s · score 1" % day, link])
            self.assertEqual(page.problems(), [])
        trace = desktop("gandrel-trace", "--day", day, "--frames", "1", "--link", "-", script="")
        self.assertEqual(seeds[0], seeds[1])
        self.assertEqual(seeds[0], trace.split(".")[1], "the desktop's --day flies the same seed")
        # The first column the tunnel regenerates, in the desktop's trace of that seed flown by
        # its pilot: the first column's gap, x and y once it has come back on the right.
        flown = desktop("gandrel-pilot", seeds[0], "400")
        lines = desktop("gandrel-trace", "--day", day, "--frames", "400", "--script", "-",
                        script=flown).splitlines()
        columns = [line.split(" | ")[1].split()[0:3] for line in lines]
        first = next(now for before, now in zip(columns, columns[1:]) if int(now[1]) > int(before[1]))
        print("day %s: both browsers flew seed %s, whose first regenerated column is "
              "(gap, x, y) %s" % (day, seeds[0], first), file=sys.stderr)

    def test_a_date_that_is_none_is_refused_in_one_line(self):
        page = self.open(start=False)
        for text in ("2027-02-29", "2027-13-01", "27-1-1", "2027-01-02x"):
            with self.subTest(date=text):
                page.browser.open(page.server.url + "#day=" + text, before_load=WATCH)
                line = ("cannot play this link: its date is not a real date written YYYY-MM-DD; "
                        "here is a new run instead")
                self.assertEqual(page.wait_notice(TO_START, 20), line + " — " + TO_START)
                self.assertEqual(page.problems(), ["gandrel: " + line])

    def test_a_tunnels_best_flies_as_a_ghost_the_button_turns_it_off_and_it_stays_off(self):
        page = self.open(start=False)
        reopen(page, page.server.url + "#seed=77")
        link = link_after(page, 1)
        self.assertEqual(best_line(page), "best: 1")
        kept = json.loads(page.browser.evaluate("localStorage.getItem('gandrel.bests')"))
        self.assertEqual(kept, [["77", 1, link.split("#", 1)[1]]])
        # The next game races the best: the player flies right, and the ghost is where the
        # best game's craft was, in the first column.
        seen = GHOST_SEEN % craft_colours()
        reopen(page, page.server.url + "#seed=77")
        page.wait_captions(1, FIRST_PLAY)
        page.key("keyDown", "ArrowRight")
        self.assertTrue(page.browser.wait_for(seen, 10), "the ghost flies")
        page.save_screenshot("ghost")
        x, y = page.centre("#ghost")
        page.browser.click(x, y)
        self.assertTrue(page.browser.wait_for("!" + seen, 10), "turned off")
        self.assertEqual(page.browser.evaluate("localStorage.getItem('gandrel.ghost')"), "off")
        reopen(page, page.server.url + "#seed=77")
        page.wait_captions(1, FIRST_PLAY)
        self.assertEqual(page.browser.evaluate("document.getElementById('ghost').getAttribute('aria-pressed')"),
                         "false")
        # Flown right for some 20 frames, the ghost would be clear of the craft by then.
        flown_from = page.frames()
        page.key("keyDown", "ArrowRight")
        page.wait_frames(flown_from + 20)
        self.assertFalse(page.browser.evaluate(seen), "still off after a reload")
        self.assertEqual(page.problems(), [])

    def test_only_the_last_hundred_tunnels_are_kept(self):
        page = self.open(start=False)
        old = [[str(seed), 5, ""] for seed in range(1000, 1100)]
        page.browser.evaluate("localStorage.setItem('gandrel.bests', %r)" % json.dumps(old))
        page.browser.open(page.server.url + "#seed=1000", before_load=WATCH)
        page.wait_captions(1, FIRST_PLAY)
        self.assertEqual(best_line(page), "best: 5")
        link_after(page, 1)
        page.browser.open(page.server.url + "#seed=7", before_load=WATCH)
        link_after(page, 1)
        kept = json.loads(page.browser.evaluate("localStorage.getItem('gandrel.bests')"))
        # 1000, played again, moved to the end; 1001, the oldest then, made way for 7.
        self.assertEqual(kept[-2:], [["1000", 5, ""], ["7", 1, kept[-1][2]]])
        self.assertEqual([k[0] for k in kept], [str(s) for s in range(1002, 1100)] + ["1000", "7"])
        self.assertEqual(page.problems(), [])

    def test_storage_full_blocked_or_missing_keeps_the_visits_best(self):
        for name, stub in STORAGE_STUBS.items():
            with self.subTest(storage=name):
                page = self.open(start=False)
                page.browser.open(page.server.url + "#seed=77", before_load=WATCH + stub)
                link_after(page, 1)
                self.assertEqual(best_line(page), "best: 1")
                # The next game goes on as ever, the visit's best and its ghost beside it.
                page.key("keyDown", "ArrowRight")
                page.wait_captions(2, FIRST_PLAY)
                page.browser.pump(0.5)
                self.assertTrue(page.browser.evaluate(GHOST_SEEN % craft_colours()))
                self.assertEqual(best_line(page), "best: 1")
                self.assertEqual(page.problems(), [])


class MalformedSheets(PageCase):
    """Whatever lies at sprites.bmp, the page's game starts and runs; what cannot be a sheet
    is refused with one line: the guard's own reason, as on the desktop."""

    # The sheets in four groups, each a test of its own, so that they run side by side.
    def test_what_is_no_picture_is_refused(self):
        self.check_sheets(lambda name, drawn: drawn is False and name not in sheets.CLAIMS)

    def test_headers_claiming_huge_pictures_are_refused(self):
        self.check_sheets(lambda name, drawn: name in sheets.CLAIMS)

    def test_a_sheet_too_small_for_the_strip_plays_without_it(self):
        self.check_sheets(lambda name, drawn: drawn is None)

    def test_a_good_sheet_of_every_depth_draws(self):
        self.check_sheets(lambda name, drawn: drawn is True)

    def check_sheets(self, chosen):
        cases = {name: case for name, case in sheet_cases().items() if chosen(name, case[1])}
        self.assertTrue(cases)
        for name, (make, drawn) in cases.items():
            with self.subTest(sheet=name):
                folder = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, folder)
                copy_site(folder, but="sprites.bmp")
                make(folder)
                page = Page(folder, start=True)
                try:
                    page.wait_captions(1, TITLE)
                    page.browser.pump(0.8)
                    strip = page.canvas().coloured(152, 0, 168, 240)
                    page.wait_captions(1, FIRST_PLAY)
                    problems = page.problems()
                    notice = page.notice()
                finally:
                    page.close()
                if name == "no file":
                    # The page's line for the server's answer, and the server's answer itself.
                    self.assertTrue(notice.startswith("cannot load sprites.bmp: the server answered 404"))
                    self.assertTrue(any("404" in line for line in problems), problems)
                    problems = [line for line in problems if "404" not in line]
                if drawn is False:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertTrue(problems[0].startswith("gandrel: cannot load sprites.bmp: "),
                                    problems)
                    # The guard's own reason, as on the desktop, not the browser's decoder's.
                    self.assertNotIn("the browser cannot read", problems[0])
                    self.assertEqual(strip, [], "nothing to draw")
                    if name != "no file":
                        # On the page too, as the game plays on.
                        self.assertEqual(notice, problems[0][len("gandrel: "):] +
                                         "; the game plays on without its pictures")
                else:
                    self.assertEqual(problems, [])
                    self.assertEqual(notice, "")
                if drawn:
                    self.assertTrue(strip, "the title strip is drawn")


class TheServeCommand(unittest.TestCase):
    def test_a_port_that_is_none_is_said_in_one_line(self):
        # Refused before anything is built: 80800 would be served as its remainder, 15264.
        for port in ("80800", "0", "65536"):
            with self.subTest(port=port):
                done = subprocess.run(
                    [os.path.join(HERE, "..", "..", "scripts", "web.sh"), "--serve", port],
                    capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr, "scripts/web.sh: %s is not a port: give one from 1 "
                                 "to 65535\n" % port)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
