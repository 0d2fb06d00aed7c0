#!/usr/bin/python3
"""End-to-end tests of the player's time: an arrow that skips the closing tunnel, and the game
held while its window is left, in a real X server on the SDL 1.2 library GANDREL_SDL names.

Environment: GANDREL_BUILD_DIR (the build folder), GANDREL_SDL ("classic" or "compat").
Waits are bounded, never timed: where a test tells a skipped closing from a paced one, it is
against the least time the paced closing could take, which a busy machine only lengthens. The
figures (the time from a press to the next game, the processor a pause uses) are printed.
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outcome import cannot_run, main  # noqa: E402
from xgame import (  # noqa: E402
    BUILD,
    GAME,
    LIBRARY,
    PAUSED,
    Elsewhere,
    Game,
    Hover,
    ProcessorUse,
    managed_server,
    server,
    stop_server,
    wait_craft_below,
)
from Xlib import X, error, protocol  # noqa: E402

tearDownModule = stop_server

FRAME_SECONDS = 0.016
GAME_OVER_FRAMES = 320
SKIP_FROM = 32  # the game over's first frame on which a press skips the rest of the closing
GAME_OVER = "game over! your score: 1"  # the first crash of a game left alone
# Left alone, the craft crashes as the first column reaches it, before any column has been
# drawn anew: every passage on the screen is the first game's, rows 80 to 159, 80 rows high, and
# the closing narrows each by a row a frame. The column at x 100 shows it whole.
PASSAGE_X = 100
FIRST_GAP = 80


def white_rows(picture, x):
    return sum(1 for y in range(240) if picture.is_white(x, y))


def closing_frame_at_most(picture):
    """The latest frame of the first game over that `picture` can show: a passage of `gap` rows
    is drawn 2 * (gap // 2) rows high, and the gap is 80 less the frames so far."""
    return FIRST_GAP - white_rows(picture, PASSAGE_X)


class PlayerTime(unittest.TestCase):
    def start(self, screen=None):
        game = Game(screen or server(), [GAME], BUILD, LIBRARY)
        self.addCleanup(game.kill)
        # The window is given the focus at once, as a click would, so that no later press moves
        # it (without a window manager the classic library's window only thinks it has it).
        self.assertTrue(game.focus_surely(), "the game's window never took the focus")
        return game

    def wait_closing_frame(self, game, frame, timeout=30):
        """Waits until the closing has shown its frame `frame` or a later one, and returns the
        latest frame it can have shown then, or skips the test once the passages have closed
        whole, after which no picture tells how far the closing is."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            rows = white_rows(game.screenshot(), PASSAGE_X)
            if rows == 0:
                self.skipTest("the passages closed before the test saw the closing's frame %d"
                              % frame)
            if FIRST_GAP - rows >= frame:
                return FIRST_GAP - rows
            time.sleep(0.01)
        raise AssertionError("the closing never reached its frame %d" % frame)

    def wait_closely(self, game, caption, timeout=30):
        """Polls the caption closely until it is `caption`, which may not last; the time it came.
        Every 20 ms: a closer poll loads the X server the game draws through, on a busy
        machine enough to delay the game itself."""
        deadline = time.monotonic() + timeout
        while game.caption() != caption:
            if time.monotonic() > deadline:
                raise AssertionError("caption %r never came: %r" % (caption, game.captions))
            time.sleep(0.02)
        return time.monotonic()

    def leave(self, game):
        """Another window takes the focus; returns it, the game paused. A game that had not yet
        seen its focus come when it went (both in one frame, on a busy machine) was never
        left, by design: it is given the focus again, a moment, and left once more."""
        other = Elsewhere(game)
        self.addCleanup(other.destroy)
        for attempt in range(3):
            other.take_focus()
            try:
                game.wait_caption(PAUSED, 10)
                return other
            except AssertionError:
                if attempt == 2:
                    raise
            game.focus_surely()
            time.sleep(0.5)
        return other

    def assertStaysPaused(self, game, seconds):
        """The caption says the game is paused for `seconds`, and its picture does not move."""
        before = game.screenshot()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(game.caption(), PAUSED)
            time.sleep(0.1)
        self.assertEqual(game.screenshot().data, before.data, "no frame ran")

    def cover(self, game):
        """Covers most of the window with another for a moment, as a window dragged over it."""
        screen = game.display.screen()
        origin = screen.root.translate_coords(game.window, 0, 0)
        cover = screen.root.create_window(origin.x + 10, origin.y + 10, 200, 150, 0,
                                          screen.root_depth, background_pixel=screen.black_pixel)
        cover.map()
        game.display.sync()
        time.sleep(0.3)
        cover.destroy()
        game.display.sync()

    def wait_picture(self, game, picture, timeout=10):
        """Polls the screen until it shows `picture` again; whether it did within `timeout`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if game.screenshot().data == picture.data:
                return True
            time.sleep(0.02)
        return False

    def on_screen(self, game):
        """Whether the window is shown and has come to rest (a window manager may slide it into
        place), whole on the screen, where a screenshot can take it."""
        root = game.display.screen().root
        try:
            where = root.translate_coords(game.window, 0, 0)
            time.sleep(0.1)
            still = root.translate_coords(game.window, 0, 0)
            game.screenshot()
        except error.XError:
            return False
        return (game.window.get_attributes().map_state == X.IsViewable
                and (where.x, where.y) == (still.x, still.y))

    def assertClosesCleanly(self, game):
        self.assertEqual(game.close(), 0, game.stderr())
        self.assertEqual((game.stdout(), game.stderr()), ("", ""))


class SkippedClosing(PlayerTime):
    def test_an_arrow_pressed_in_the_closing_starts_the_next_game_at_once(self):
        game = self.start()
        game.wait_caption(GAME_OVER, 60)
        shown = self.wait_closing_frame(game, SKIP_FROM + 2)
        seen = time.monotonic()
        game.key_down("Right")
        pressed = time.monotonic()
        game.key_up("Right")
        came = self.wait_closely(game, "score: 0")
        # Paced, each frame after the one on the screen takes 16 ms (the game may already be on
        # to the next), however fast the machine is.
        paced_at_least = (GAME_OVER_FRAMES - shown - 2) * FRAME_SECONDS
        print("%s: a press after the closing's frame %d to \"score: 0\": %.3f s (paced, it "
              "would be at least %.2f s)" % (LIBRARY, shown, came - pressed, paced_at_least),
              file=sys.stderr)
        self.assertLess(came - seen, paced_at_least, "the rest of the closing was not paced")
        # The frames were the same: the new game's tunnel is closed one row (a gap of 79),
        # and it is played on.
        game.wait_caption("score: 1")
        self.assertEqual(game.captions[-4:], ["score: 1", GAME_OVER, "score: 0", "score: 1"])
        self.assertClosesCleanly(game)

    def test_an_arrow_pressed_in_the_crash_or_held_through_it_does_not_skip_the_closing(self):
        game = self.start()
        game.wait_caption("score: 1", 60)
        game.key_down("Down")  # held through the crash
        game.wait_caption(GAME_OVER)
        game.key_down("Right")  # pressed as the crash is seen
        pressed = time.monotonic()
        shown = closing_frame_at_most(game.screenshot())
        # The press was drained by one of the frames up to the one after the next.
        if shown + 2 >= SKIP_FROM:
            self.skipTest("the press came on frame %d of the closing: too late to tell" % shown)
        came = self.wait_closely(game, "score: 0")
        game.key_up("Right")
        game.key_up("Down")
        paced_at_least = (GAME_OVER_FRAMES - shown - 2) * FRAME_SECONDS
        self.assertGreaterEqual(came - pressed, paced_at_least * 0.99, "paced to its end")
        self.assertClosesCleanly(game)


class LeftWindow(PlayerTime):
    def test_a_window_left_for_5_seconds_in_play_holds_the_flight_and_goes_on(self):
        game = self.start()
        game.wait_caption("score: 0")
        hover = Hover(game)
        hover.until("score: 1")
        self.assertEqual(game.captions[-1], "score: 1")
        other = self.leave(game)
        use = ProcessorUse(game.process.pid)
        self.assertStaysPaused(game, 5)
        seconds, wakeups = use.since()
        print("%s: paused 5 s: %.2f s of the processor, %d wake-ups" % (LIBRARY, seconds, wakeups),
              file=sys.stderr)
        self.assertLess(seconds, 0.5, "a pause waits, it does not spin")
        # Covered by another window and uncovered again, it shows the same frame.
        before = game.screenshot()
        self.cover(game)
        self.assertTrue(self.wait_picture(game, before), "the frame shown again")
        # Back, the game waits for an arrow; with up held it would go on at once.
        game.focus()
        if not hover.holding:
            time.sleep(0.3)
            self.assertEqual(game.caption(), PAUSED)
            game.key_down("Up")
            hover.holding = True
        game.wait_caption("score: 1")
        other.destroy()
        hover.until("score: 3")
        hover.let_go()
        self.assertEqual(game.captions[-5:], ["score: 1", PAUSED, "score: 1", "score: 2", "score: 3"])
        self.assertClosesCleanly(game)

    def test_focus_lost_in_the_title_and_in_the_game_over_holds_each_with_its_caption(self):
        game = self.start()
        held = []
        for phase, caption, key in [("title", "gandrel by mostavin", "Right"),
                                    ("game over", GAME_OVER, "Left")]:
            with self.subTest(phase=phase):
                game.wait_caption(caption, 60)
                other = self.leave(game)
                game.focus()
                if game.captions[-2] != caption:
                    # A busy machine can leave the window only once the phase has ended: the
                    # game goes on as it would, and this phase tells nothing.
                    game.key_down(key)
                    game.key_up(key)
                    other.destroy()
                    self.skipTest("the window was left after the %s had ended: too late to tell"
                                  % phase)
                self.assertStaysPaused(game, 0.5)
                game.key_down(key)
                game.key_up(key)
                # The caption the phase had comes back, and stays for the rest of the phase.
                self.wait_closely(game, caption)
                other.destroy()
                held.append(phase)
        game.wait_caption("score: 0")
        if "title" in held:
            self.assertEqual(game.captions[:4],
                             ["gandrel by mostavin", PAUSED, "gandrel by mostavin", "score: 0"])
        if "game over" in held:
            self.assertEqual(game.captions[-4:-1], [GAME_OVER, PAUSED, GAME_OVER])
        self.assertClosesCleanly(game)

    def test_a_key_let_go_while_paused_is_let_go_when_the_game_goes_on(self):
        # Up held from the start keeps the craft on the top rows; let go while the game is
        # paused, it falls once the game goes on (on a tap of right, which steers no height).
        game = self.start()
        game.key_down("Up")
        self.addCleanup(game.key_up, "Up")
        game.wait_caption("score: 0")
        self.leave(game)
        game.key_up("Up")
        game.focus()
        game.key_down("Right")
        game.key_up("Right")
        game.wait_caption("score: 0")
        self.assertTrue(wait_craft_below(game, 60), "the craft falls")
        self.assertClosesCleanly(game)

    def test_focus_lost_and_regained_at_once_does_not_pause(self):
        game = self.start()
        game.wait_caption("score: 0")
        other = Elsewhere(game)
        self.addCleanup(other.destroy)
        for _ in range(5):
            # Both in one go: the game sees them between two of its frames.
            game.display.set_input_focus(other.window, X.RevertToParent, X.CurrentTime)
            game.display.set_input_focus(game.window, X.RevertToParent, X.CurrentTime)
            game.display.sync()
            before = game.screenshot()
            deadline = time.monotonic() + 10
            while game.screenshot().data == before.data:
                self.assertNotEqual(game.caption(), PAUSED)
                self.assertLess(time.monotonic(), deadline, "the frames go on")
                time.sleep(0.02)
            self.assertNotEqual(game.caption(), PAUSED)
        self.assertNotIn(PAUSED, game.captions)
        self.assertClosesCleanly(game)

    def test_a_window_closed_while_paused_ends_the_game_at_once(self):
        game = self.start()
        game.wait_caption("score: 0")
        self.leave(game)
        self.assertClosesCleanly(game)
        print("%s: closed while paused in %.3f s" % (LIBRARY, game.close_seconds), file=sys.stderr)

    def test_an_iconified_window_holds_the_game_until_it_is_back_and_an_arrow_goes_down(self):
        screen = managed_server(self)
        if screen is None:
            cannot_run(self, "no window manager (openbox) to iconify a window")
        game = self.start(screen)
        game.wait_caption("score: 0")
        root = screen.display.screen().root
        iconify = protocol.event.ClientMessage(
            window=game.window, client_type=screen.display.intern_atom("WM_CHANGE_STATE"),
            data=(32, [3, 0, 0, 0, 0]))  # IconicState
        mask = X.SubstructureRedirectMask | X.SubstructureNotifyMask
        root.send_event(iconify, event_mask=mask)
        screen.display.sync()
        game.wait_caption(PAUSED)
        time.sleep(0.5)
        self.assertEqual(game.caption(), PAUSED)
        # Back, as a task bar brings a window back: shown and given the focus.
        activate = protocol.event.ClientMessage(
            window=game.window, client_type=screen.display.intern_atom("_NET_ACTIVE_WINDOW"),
            data=(32, [2, X.CurrentTime, 0, 0, 0]))
        root.send_event(activate, event_mask=mask)
        screen.display.sync()
        deadline = time.monotonic() + 10
        while not self.on_screen(game):
            self.assertLess(time.monotonic(), deadline, "the window never came back")
            time.sleep(0.05)
        self.assertStaysPaused(game, 0.5)
        game.key_down("Down")
        game.key_up("Down")
        game.wait_caption("score: 0")
        self.assertEqual(game.captions[-3:], ["score: 0", PAUSED, "score: 0"])
        self.assertClosesCleanly(game)


if __name__ == "__main__":
    main()
