#!/usr/bin/python3
"""Browser tests in Firefox ESR: the built site (GANDREL_WEB_SITE) served from 127.0.0.1 and
played in a headless Firefox with real key and touch input, driven through WebDriver BiDi.
The page's own behaviour is tested at length in Chromium (web_test.py); here, that it holds
in the other engine: the fit, the keys, the pads, the waits and the pause, the gamepad's stick,
a shared run's score, a whole game, the skipped closing, the sound, the frames on the refresh.
Headless Firefox gives a page no focus, so no blur is tested here.
"""
import base64
import json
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
from web_test import (DOWN, FIRST_PLAY, GAMEPAD_STUB, GOLDEN, LEFT, PAUSED, READ_CANVAS,  # noqa: E402
                      REFRESHES, RIGHT, SITE, SOUNDS, STICK_STEPS, TITLE, TO_FLY_AGAIN, TO_START,
                      UP, WATCH, FitChecks, desktop, frame_of, golden_link, keeps_the_beat,
                      refreshes_shown)

# (name, CSS width, CSS height, device pixel ratio, scale expected), as in Chromium.
VIEWPORTS = [
    ("desktop-1", 1280, 800, 1, 2),
    ("desktop-1.25", 1280, 800, 1.25, 3),
    ("desktop-1.5", 1280, 800, 1.5, 4),
    ("phone-landscape-2", 667, 375, 2, 2),
    ("phone-portrait-2", 375, 667, 2, 2),
]

# Run before the page's own scripts, after SOUNDS: whether the page's audio context ever ran.
SOUND_STATE = """
window.gandrelAudioRan = null;
var Counted = window.AudioContext;
window.AudioContext = class extends Counted {
  constructor(options) {
    super(options);
    var context = this;
    window.gandrelAudioRan = context.state == 'running';
    context.addEventListener('statechange', function() {
      window.gandrelAudioRan = window.gandrelAudioRan || context.state == 'running';
    });
  }
};
"""


class Page:
    """The game's page in a Firefox of its own (a fresh profile and HTTP cache)."""

    def __init__(self, fragment="", before_load="", start=False):
        # Firefox first: it is started with a fork, best made before the server's thread.
        self.browser = Firefox()
        self.server = SiteServer(SITE)
        self.browser.resize(1280, 800, 1)
        self.browser.open(self.server.url + fragment, before_load=WATCH + before_load)
        if start:
            self.wait_notice(TO_START)
            self.browser.click(5, 5)
            self.wait_notice("")

    def notice(self):
        return self.browser.evaluate("document.getElementById('notice').textContent")

    def wait_notice(self, text, timeout=40):
        """Waits until the notice line says `text` (all of it); returns it."""
        expression = "document.getElementById('notice').textContent == %r" % text
        if not self.browser.wait_for(expression, timeout):
            raise AssertionError("the notice never said %r; it says %r" % (text, self.notice()))
        return text

    def frames(self):
        return self.browser.evaluate("window.gandrel.frames")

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

    def refreshes(self, count):
        """Waits for `count` of the page's animation frames, time enough for a running game to
        show as many frames however busy the machine."""
        self.browser.evaluate(
            "new Promise(r => { var left = %d; (function next() {"
            " if (left-- <= 0) { r(true); } else { requestAnimationFrame(next); } })(); })" % count
        )

    def wait_until(self, check, timeout=10):
        """Polls `check` (a function of no arguments) until it is true; whether it became so
        within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if check():
                return True
            time.sleep(0.05)
        return False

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
        the first touch, which starts the game, shows them."""
        page = self.open()
        page.browser.resize(375, 667, 2)
        page.wait_notice(TO_START)
        page.browser.touch(1, 5, 5, True)
        page.browser.touch(1, 5, 5, False)
        self.assertTrue(page.browser.wait_for("document.documentElement.classList.contains('touch')"))
        page.wait_captions(1, FIRST_PLAY)
        page.settle()
        return page

    def test_the_fit_the_waits_and_a_whole_game(self):
        page = self.open()
        # The page waits on its first frame, the title's, for the player.
        page.wait_notice(TO_START)
        stopped = page.frames()
        self.assertEqual(stopped, 1)
        canvas = page.canvas()
        for name, width, height, ratio, scale in VIEWPORTS:
            with self.subTest(viewport=name):
                page.browser.resize(width, height, ratio)
                page.settle()
                self.check_fit(page, canvas, width, height, ratio, False, scale)
        self.assertEqual(page.frames(), stopped, "still waiting")
        # A tap starts: a finger seen, the pads show; the game runs its frames as ever, and
        # after the closing waits on its last frame but one, until a tap flies again.
        page.browser.touch(1, 5, 5, True)
        page.browser.touch(1, 5, 5, False)
        page.wait_notice(TO_FLY_AGAIN)
        self.assertEqual(page.frames(), 640)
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
        # Pressed as the page waits on its first frame: the first arrow also starts the game.
        page = self.open()
        page.wait_notice(TO_START)
        page.browser.keys("F5", ("Control", "r"), ("Control", "ArrowLeft"), "ArrowUp", "ArrowDown",
                          "Tab")
        self.assertTrue(page.browser.wait_for("window.gandrelSeen.keys.length >= 8"))
        self.assertEqual(page.browser.evaluate("window.gandrelSeen.keys"),
                         [["F5", False], ["Control", False], ["r", False], ["Control", False],
                          ["ArrowLeft", False], ["ArrowUp", True], ["ArrowDown", True],
                          ["Tab", False]])
        self.assertEqual(page.browser.evaluate("document.activeElement.id"), "ghost")
        self.assertEqual(page.sent(), [(UP, True), (UP, False), (DOWN, True), (DOWN, False)])
        self.assertTrue(page.browser.wait_for("window.gandrel.frames > 10"), "started")

    def test_a_thumb_on_up_keeps_the_craft_up(self):
        page = self.open_as_phone()
        x, y = page.centre('[aria-label="up"]')
        page.browser.touch(1, x, y, True)
        self.assertTrue(page.wait_until(lambda: page.craft_y() < 4), "held at the top")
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
        self.assertEqual(page.notice(), PAUSED)
        page.browser.keys("ArrowDown")
        self.assertTrue(page.browser.wait_for("window.gandrel.frames >= %d" % (stopped + 10), 10),
                        "an arrow goes on")
        self.assertEqual(page.sent(), [(UP, True), (UP, False), (DOWN, True), (DOWN, False)])

    def test_the_gamepads_stick_takes_hold_and_lets_go(self):
        page = self.open(before_load=GAMEPAD_STUB, start=True)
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
        self.assertIsNone(page.browser.evaluate("localStorage.getItem('gandrel.bests')"))


    def test_a_dates_tunnel_its_best_and_its_ghost(self):
        page = self.open(fragment="#day=2027-01-02")
        page.wait_captions(1, "game over! your score: 1")
        if not page.browser.wait_for("!document.getElementById('runlink').hidden", 10):
            raise AssertionError("no link after the game over")
        link = page.browser.evaluate("document.getElementById('runlink').href")
        self.assertEqual(page.browser.evaluate("document.getElementById('linkfield').value"),
                         "gandrel · day 2027-01-02 · score 1 " + link)
        self.assertEqual(page.browser.evaluate("document.getElementById('best').textContent"), "best: 1")
        self.assertEqual(json.loads(page.browser.evaluate("localStorage.getItem('gandrel.bests')")),
                         [["4234428738", 1, link.split("#", 1)[1]]])
        # The same tunnel again: its best flies as a ghost, seen where the player's craft,
        # steered right for a moment, no longer covers it.
        page.browser.open("about:blank")
        page.browser.open(page.server.url + "#day=2027-01-02", before_load=WATCH)
        page.wait_captions(1, FIRST_PLAY)
        page.browser.keys("ArrowRight", "ArrowRight", "ArrowRight")
        self.assertTrue(page.browser.wait_for(web_test.GHOST_SEEN % web_test.craft_colours(), 10),
                        "the ghost flies")

    def test_an_arrow_in_the_game_over_skips_the_closing(self):
        page = self.open(before_load=REFRESHES, start=True)
        page.wait_captions(1, "game over! your score: 1")
        self.assertTrue(page.browser.wait_for("window.gandrel.frames >= %d" % (321 + 40)))
        # The press counts from when the page hears it: on a busy machine the key itself can
        # take a few refreshes to reach the page.
        page.browser.evaluate("window.addEventListener('keydown', function() {"
                              " window.gandrelPressed = performance.now(); },"
                              " {capture: true, once: true}), true")
        page.browser.keys("ArrowDown")
        seen = page.wait_captions(2, FIRST_PLAY)
        # The same frames, the closing's rest run at once: the next game in the first refresh
        # or two after the press.
        self.assertEqual([caption["frame"] for caption in seen], [0, 160, 260, 321, 641])
        pressed = page.browser.evaluate("window.gandrelPressed")
        refreshes = [at for at, _ in page.browser.evaluate("window.gandrelRefreshes")
                     if pressed < at <= seen[-1]["at"]]
        self.assertLessEqual(len(refreshes), 2)
        print("an arrow in the game over to %r in Firefox: %.1f ms"
              % (FIRST_PLAY, seen[-1]["at"] - pressed), file=sys.stderr)
        self.assertEqual(page.notice(), "")

    def test_the_pause_button_takes_a_finger(self):
        page = self.open_as_phone()
        x, y = page.centre("#pause")
        page.browser.touch(1, x, y, True)
        page.browser.touch(1, x, y, False)
        page.wait_notice(PAUSED)
        stopped = page.frames()
        # Some 20 refreshes: a game that went on would have shown as many frames.
        page.refreshes(20)
        self.assertEqual(page.frames(), stopped)
        page.browser.touch(1, x, y, True)
        page.browser.touch(1, x, y, False)
        self.assertTrue(page.browser.wait_for("window.gandrel.frames >= %d" % (stopped + 10), 10))
        self.assertEqual(page.notice(), "")
        self.assertEqual(page.sent(), [])

    def test_a_tick_for_a_point_and_a_sound_for_the_crash(self):
        page = self.open(before_load=SOUNDS + SOUND_STATE, start=True)
        seen = page.wait_captions(1, "game over! your score: 1")
        sounds = page.browser.evaluate("window.gandrelSounds")
        if page.browser.evaluate("window.gandrelAudioRan") is False:
            # A headless Firefox with no sound device never starts a page's audio: the game
            # plays on silently.
            self.assertEqual(sounds, [])
            return
        self.assertEqual([sound["kind"] for sound in sounds],
                         ["OscillatorNode", "AudioBufferSourceNode", "OscillatorNode"])
        for sound, caption in zip(sounds, ["score: 1"] + ["game over! your score: 1"] * 2):
            self.assertLessEqual(abs(sound["frame"] - frame_of(seen, caption)), 1, caption)

    def test_the_frames_keep_the_displays_beat(self):
        figures = []
        for attempt in range(3):
            page = Page(fragment="#" + golden_link("steering"), before_load=REFRESHES)
            try:
                time.sleep(12)
                shown = refreshes_shown(page.browser.evaluate("window.gandrelRefreshes"), 10)
            finally:
                page.close()
            figures.append(shown)
            print("frames each refresh showed in Firefox: %r" % (shown,), file=sys.stderr)
            if keeps_the_beat(shown):
                return
        self.fail("the frames kept off the refresh: %r" % figures)


if __name__ == "__main__":
    unittest.main(verbosity=2)
