#!/usr/bin/python3
"""Browser tests in Firefox ESR: the built site (GANDREL_WEB_SITE) served from 127.0.0.1 and
played in a headless Firefox with real key and touch input, driven through WebDriver BiDi.
The page's own behaviour is tested at length in Chromium (web_test.py); here, that it holds
in the other engine: the fit, the keys, the pads, the pause, the gamepad's stick, a shared
run's score, a whole game. Headless Firefox gives a page no focus, so no blur is tested here.
"""
import base64
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from chromium import Picture, SiteServer  # noqa: E402
from firefox import Firefox  # noqa: E402
import web_test  # noqa: E402
from web_test import (DOWN, FIRST_PLAY, LEFT, RIGHT, GAMEPAD_STUB, GOLDEN, READ_CANVAS, SITE, STICK_STEPS,  # noqa: E402
                      TITLE, UP, WATCH, FitChecks, desktop)

# (name, CSS width, CSS height, device pixel ratio, scale expected), as in Chromium.
VIEWPORTS = [
    ("desktop-1", 1280, 800, 1, 2),
    ("desktop-1.25", 1280, 800, 1.25, 3),
    ("desktop-1.5", 1280, 800, 1.5, 4),
    ("phone-landscape-2", 667, 375, 2, 2),
    ("phone-portrait-2", 375, 667, 2, 2),
]

class Page:
    """The game's page in a Firefox of its own (a fresh profile and HTTP cache)."""

    def __init__(self, fragment="", before_load=""):
        # Firefox first: it is started with a fork, best made before the server's thread.
        self.browser = Firefox()
        self.server = SiteServer(SITE)
        self.browser.resize(1280, 800, 1)
        self.browser.open(self.server.url + fragment, before_load=WATCH + before_load)

    def close(self):
        self.browser.close()
        self.server.stop()

    def wait_captions(self, count, text, timeout=40):
        expression = "window.gandrelSeen.captions.filter(c => c.title == %r).length >= %d" % (text, count)
        if not self.browser.wait_for(expression, timeout):
            raise AssertionError("caption %r never came %d times" % (text, count))
        return self.browser.evaluate("window.gandrelSeen.captions")

    def box(self, selector):
        return self.browser.evaluate(
            "(function() { var r = document.querySelector(%r).getBoundingClientRect();"
            " return [r.left, r.top, r.right, r.bottom]; })()" % selector
        )

    def centre(self, selector):
        left, top, right, bottom = self.box(selector)
        return (left + right) / 2, (top + bottom) / 2

    def settle(self):
        self.browser.evaluate(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))"
        )

    def canvas(self):
        width, height, data = self.browser.evaluate(READ_CANVAS)
        return Picture.from_rgba(width, height, base64.b64decode(data))

    def craft_y(self):
        coloured = self.canvas().coloured(0, 0, 150, 240)
        return min(y for _, y in coloured) - web_test.craft_corner()[1]

    def hide_and_show(self):
        """Another tab in front, then this one again: the page hides and shows."""
        other = self.browser.call("browsingContext.create", {"type": "tab"})["context"]
        if not self.browser.wait_for("document.visibilityState == 'hidden'", 10):
            raise AssertionError("the page never hid")
        self.browser.call("browsingContext.close", {"context": other})
        self.browser.call("browsingContext.activate", {"context": self.browser.context})
        if not self.browser.wait_for("document.visibilityState == 'visible'", 10):
            raise AssertionError("the page never showed again")

    def sent(self):
        return [tuple(key) for key in self.browser.evaluate("window.gandrelSeen.sent")]


class InFirefox(unittest.TestCase, FitChecks):
    def open(self, **options):
        page = Page(**options)
        self.addCleanup(page.close)
        return page

    def open_as_phone(self):
        """The page on a phone held upright, in play; the pads show once a finger is seen, so
        a first touch shows them."""
        page = self.open()
        page.browser.resize(375, 667, 2)
        page.wait_captions(1, FIRST_PLAY)
        page.browser.touch(1, 5, 5, True)
        page.browser.touch(1, 5, 5, False)
        self.assertTrue(page.browser.wait_for("document.documentElement.classList.contains('touch')"))
        page.settle()
        return page

    def test_the_fit_the_pause_and_a_whole_game(self):
        page = self.open()
        page.wait_captions(1, TITLE)
        page.browser.wait_for("window.gandrel.frames >= 30")
        page.hide_and_show()
        stopped = page.browser.evaluate("window.gandrel.frames")
        self.assertEqual(page.browser.evaluate("document.getElementById('notice').textContent"),
                         "paused: press an arrow key or tap to go on")
        canvas = page.canvas()
        for name, width, height, ratio, scale in VIEWPORTS:
            with self.subTest(viewport=name):
                page.browser.resize(width, height, ratio)
                page.settle()
                self.check_fit(page, canvas, width, height, ratio, False, scale)
        self.assertEqual(page.browser.evaluate("window.gandrel.frames"), stopped, "still paused")
        # A tap goes on: a finger seen, the pads show; the game runs its frames as ever.
        page.browser.touch(1, 5, 5, True)
        page.browser.touch(1, 5, 5, False)
        seen = page.wait_captions(2, FIRST_PLAY)
        frame = [caption["frame"] for caption in seen]
        self.assertEqual([caption["title"] for caption in seen],
                         [TITLE, FIRST_PLAY, "score: 1", "game over! your score: 1", FIRST_PLAY])
        # The frame that set each caption: the title's before the first, then the title's 160
        # frames, a point's 100, the crash on the 161st frame of play, the game over's 320.
        self.assertEqual(frame, [0, 160, 260, 321, 641])
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 1")
        self.assertTrue(page.browser.evaluate("document.documentElement.classList.contains('touch')"))

    def test_only_the_arrow_keys_are_taken(self):
        page = self.open()
        page.wait_captions(1, FIRST_PLAY)
        page.browser.keys("F5", ("Control", "r"), ("Control", "ArrowLeft"), "ArrowUp", "ArrowDown",
                          "Tab")
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.keys.length >= 8"))
        self.assertEqual(page.browser.evaluate("window.gandrelSeen.keys"),
                         [["F5", False], ["Control", False], ["r", False], ["Control", False],
                          ["ArrowLeft", False], ["ArrowUp", True], ["ArrowDown", True],
                          ["Tab", False]])
        self.assertEqual(page.browser.evaluate("document.activeElement.id"), "fullscreen")
        self.assertEqual(page.sent(), [(UP, True), (UP, False), (DOWN, True), (DOWN, False)])

    def test_a_thumb_on_up_keeps_the_craft_up(self):
        page = self.open_as_phone()
        x, y = page.centre('[aria-label="up"]')
        page.browser.touch(1, x, y, True)
        time.sleep(0.6)
        self.assertLess(page.craft_y(), 4, "held at the top")
        page.browser.touch(1, x, y, False)
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.sent.length >= 2"))
        self.assertEqual(page.sent(), [(UP, True), (UP, False)])

    def test_a_thumb_slid_from_pad_to_pad_takes_the_pad_it_slides_onto(self):
        # Up to down and back, then left to right, without lifting.
        page = self.open_as_phone()
        centre = {name: page.centre('[aria-label="%s"]' % name) for name in ("up", "down", "left", "right")}
        page.browser.touch(1, *centre["up"], True)
        page.browser.slide(1, *centre["down"])
        page.browser.slide(1, *centre["up"])
        page.browser.touch(1, *centre["up"], False)
        page.browser.touch(2, *centre["left"], True)
        page.browser.slide(2, *centre["right"])
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.sent.length >= 9"))
        self.assertEqual(page.browser.evaluate(
            "[...document.querySelectorAll('.pad.held')].map(pad => pad.dataset.arrow)"), ["right"])
        page.browser.touch(2, *centre["right"], False)
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.sent.length >= 10"))
        self.assertEqual(page.sent(), [(UP, True), (UP, False), (DOWN, True), (DOWN, False), (UP, True),
                                       (UP, False), (LEFT, True), (LEFT, False), (RIGHT, True),
                                       (RIGHT, False)])
        self.assertEqual(page.browser.evaluate("[scrollX, scrollY]"), [0, 0])

    def test_away_nothing_is_held_and_an_arrow_goes_on(self):
        page = self.open_as_phone()
        # A thumb on a pad as the page hides is let go while it is hidden; its lift later is
        # nothing.
        x, y = page.centre('[aria-label="up"]')
        page.browser.touch(1, x, y, True)
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.sent.length >= 1"))
        page.hide_and_show()
        self.assertEqual(page.sent(), [(UP, True), (UP, False)], "let go as the page hides")
        page.browser.touch(1, x, y, False)
        # Shown again, it waits; an arrow key goes on, and steers.
        stopped = page.browser.evaluate("window.gandrel.frames")
        self.assertEqual(page.browser.evaluate("document.getElementById('notice').textContent"),
                         "paused: press an arrow key or tap to go on")
        page.browser.keys("ArrowDown")
        self.assertTrue(page.browser.wait_for("window.gandrel.frames >= %d" % (stopped + 10), 10),
                        "an arrow goes on")
        self.assertEqual(page.sent(), [(UP, True), (UP, False), (DOWN, True), (DOWN, False)])

    def test_the_gamepads_stick_takes_hold_and_lets_go(self):
        page = self.open(before_load=GAMEPAD_STUB)
        page.wait_captions(1, FIRST_PLAY)
        for along, sent in STICK_STEPS:
            page.browser.evaluate("stubPad.axes[1] = %s" % along)
            page.settle()
            self.assertEqual(page.sent(), sent, "the stick at %s" % along)

    def test_a_shared_runs_score_is_not_the_visitors(self):
        script = os.path.join(GOLDEN, "held_from_title.script")
        fragment = desktop("gandrel-trace", "--seed", "3", "--frames", "340", "--link", script).strip()
        page = self.open(fragment="#" + fragment)
        page.wait_captions(1, "game over! your score: 1")
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 0")
        self.assertIsNone(page.browser.evaluate("localStorage.getItem('gandrel.best')"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
