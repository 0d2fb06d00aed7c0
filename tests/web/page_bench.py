#!/usr/bin/python3
"""Benchmarks of the page, printed as tables (figures, never a pass or a fail):

  refreshes  the frames each display refresh shows, over 20 s of a golden replay's link played
             back, in headless Chromium and Firefox ESR at 60 Hz
  skip       in Chromium, the time from an arrow pressed in a game over to the caption "score: 0"
  blur       in Chromium, a blur of 5 s in play: the frames run meanwhile, and the game after
  cpu        in Chromium, the CPU a page held before its first game takes, against a blank page's
  ghost      in Chromium, the CPU of a second of play racing a ghost, against one without, in
             paired runs of the solver's golden game on seed 1 flown on the page

usage: GANDREL_WEB_SITE=build-web/site GANDREL_DESKTOP_TOOLS=build-web/host \\
       /usr/bin/python3 tests/web/page_bench.py [refreshes|skip|blur|cpu|ghost]...
"""
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from chromium import Browser, SiteServer  # noqa: E402
from firefox import Firefox  # noqa: E402
from web_test import (FIRST_PLAY, GOLDEN, SITE, WATCH, Page, golden_link,  # noqa: E402
                      start_without_the_focus)

SECONDS = 20

# Every refresh: its time and the frames the game has run by then, and, where the page runs
# its frames on the browser's main loop, the time of each frame.
REFRESHES = """
window.gandrelRefreshes = [];
window.gandrelFrameTimes = [];
(function seen(now) {
  if (window.gandrel && window.gandrel.frames > 0) {
    window.gandrelRefreshes.push([now, window.gandrel.frames]);
  }
  requestAnimationFrame(seen);
})(0);
Object.defineProperty(window, 'Module', {configurable: true, set: function(module) {
  var after = module.postMainLoop;
  if (after) {
    module.postMainLoop = function() {
      window.gandrelFrameTimes.push(performance.now());
      after.apply(this, arguments);
    };
  }
  Object.defineProperty(window, 'Module', {value: module, writable: true, configurable: true});
}});
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def refresh_figures(refreshes, frame_times):
    """The table's row: what each refresh showed over SECONDS from half a second in."""
    start = refreshes[0][0] + 500
    window = [(at, frames) for at, frames in refreshes if start <= at <= start + SECONDS * 1000]
    shown = [later[1] - earlier[1] for earlier, later in zip(window, window[1:])]
    intervals = [later[0] - earlier[0] for earlier, later in zip(window, window[1:])]
    doubles = [i for i, count in enumerate(shown) if count >= 2]
    gaps = [later - earlier for earlier, later in zip(doubles, doubles[1:])]
    elapsed = (window[-1][0] - window[0][0]) / 1000
    row = {
        "refreshes": len(shown),
        "refresh_hz": len(shown) / elapsed,
        "none": shown.count(0),
        "one": shown.count(1),
        "two": shown.count(2),
        "more": len([count for count in shown if count > 2]),
        "frames_per_s": (window[-1][1] - window[0][1]) / elapsed,
        "refresh_p1_ms": percentile(intervals, 0.01),
        "refresh_p99_ms": percentile(intervals, 0.99),
        "refresh_max_ms": max(intervals),
        "refreshes_between_doubles": (min(gaps), statistics.median(gaps), max(gaps)) if gaps else None,
    }
    timed = [at for at in frame_times if start <= at <= start + SECONDS * 1000]
    if len(timed) > 2:
        periods = [later - earlier for earlier, later in zip(timed, timed[1:])]
        row["frame_p1_ms"] = percentile(periods, 0.01)
        row["frame_p99_ms"] = percentile(periods, 0.99)
        row["frame_max_ms"] = max(periods)
    return row


def refreshes():
    fragment = golden_link("steering")
    rows = {}
    browser = Browser()
    server = SiteServer(SITE)
    try:
        browser.open(server.url + "#" + fragment, before_load=REFRESHES)
        browser.pump(SECONDS + 2)
        rows["chromium"] = refresh_figures(browser.evaluate("window.gandrelRefreshes"),
                                           browser.evaluate("window.gandrelFrameTimes"))
    finally:
        browser.close()
        server.stop()
    firefox = Firefox()
    server = SiteServer(SITE)
    try:
        firefox.resize(1280, 800, 1)
        firefox.open(server.url + "#" + fragment, before_load=REFRESHES)
        time.sleep(SECONDS + 2)
        rows["firefox"] = refresh_figures(firefox.evaluate("window.gandrelRefreshes"),
                                          firefox.evaluate("window.gandrelFrameTimes"))
    finally:
        firefox.close()
        server.stop()
    print("refreshes over %d s of a replay (%s):" % (SECONDS, SITE))
    names = list(rows["chromium"]) + [name for name in rows["firefox"] if name not in rows["chromium"]]
    print("  %-28s %20s %20s" % ("", "chromium", "firefox"))
    for name in names:
        values = []
        for browser_name in ("chromium", "firefox"):
            value = rows[browser_name].get(name)
            values.append("%.2f" % value if isinstance(value, float) else str(value))
        print("  %-28s %20s %20s" % (name, values[0], values[1]))


def started_page():
    page = Page()
    page.browser.wait_for("window.gandrel && window.gandrel.frames >= 1")
    page.browser.click(5, 5)
    page.wait_captions(1, FIRST_PLAY)
    return page


def skip():
    times = []
    for _ in range(5):
        page = started_page()
        try:
            page.wait_captions(1, "game over! your score: 1")
            page.browser.pump(1.0)
            page.browser.evaluate("window.gandrelPressedAt = performance.now(), true")
            page.key("keyDown", "ArrowDown")
            page.key("keyUp", "ArrowDown")
            seen = page.wait_captions(2, FIRST_PLAY, timeout=10)
            pressed = page.browser.evaluate("window.gandrelPressedAt")
            times.append(seen[-1]["at"] - pressed)
        finally:
            page.close()
    print("an arrow in the game over to \"score: 0\": %s ms (median %.1f)"
          % (", ".join("%.1f" % t for t in times), statistics.median(times)))


def blur():
    page = Page()
    try:
        start_without_the_focus(page)
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        page.browser.wait_for("document.hasFocus()", 5)
        page.wait_frames(200)
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": False})
        page.browser.wait_for("document.getElementById('notice').textContent.indexOf('paused') == 0", 5)
        stopped = page.frames()
        page.browser.pump(5.0)
        after = page.frames()
        captions = page.titles()
        page.browser.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        page.key("keyDown", "ArrowUp")
        page.key("keyUp", "ArrowUp")
        page.browser.pump(0.5)
        print("a blur of 5 s in play at frame %d: frames %d after it, captions %r, %d frames "
              "half a second after an arrow" % (stopped, after, captions, page.frames()))
    finally:
        page.close()


def process_cpu(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def browser_pids(browser):
    """The browser and every process under it."""
    found = [browser.process.pid]
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/stat" % pid) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            if parent in found or parent == browser.process.pid:
                found.append(int(pid))
    # Children of children.
    for _ in range(3):
        for pid in os.listdir("/proc"):
            if pid.isdigit() and int(pid) not in found:
                try:
                    with open("/proc/%s/stat" % pid) as stat:
                        parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                except OSError:
                    continue
                if parent in found:
                    found.append(int(pid))
    return found


def cpu():
    seconds = 10
    figures = {}
    for name in ("blank", "held"):
        page = Page()
        try:
            if name == "blank":
                page.browser.open("data:text/html,<!doctype html><title>blank</title>")
            else:
                page.browser.wait_for("window.gandrel && window.gandrel.frames >= 1")
                page.browser.pump(1.0)
            pids = browser_pids(page.browser)
            before = process_cpu(pids)
            time.sleep(seconds)
            figures[name] = (process_cpu(pids) - before) / seconds * 1000
            if name == "held":
                figures["held_frames"] = page.frames()
        finally:
            page.close()
    print("CPU of the whole headless Chromium, in ms a second over %d s: blank page %.1f, page "
          "held before its first game %.1f (frames run: %d)"
          % (seconds, figures["blank"], figures["held"], figures["held_frames"]))


# Steers the page's live game with a script's events, each sent through gandrel.steer just
# before the frame that takes it, as a player's key would be: the events of `DRIVEN`.
DRIVE = """
(function drive() {
  var events = %s;
  // Once the first frame has run: the build's first call of an export puts the export itself
  // in its place on Module, which would drop a wrapper put there before it.
  if (!window.gandrel || window.gandrel.frames < 2) {
    setTimeout(drive, 5);
    return;
  }
  var run = window.Module._runFrame;
  // The time each frame's call takes, the game's logic and drawing.
  window.gandrelFrameMs = [];
  var next = 0;
  window.Module._runFrame = function() {
    var frame = window.Module._framesRunSoFar() + 1;
    while (next < events.length && events[next][0] <= frame) {
      if (events[next][0] == frame) {
        window.gandrel.steer(events[next][1], events[next][2]);
      }
      next++;
    }
    var at = performance.now();
    var outcome = run();
    window.gandrelFrameMs.push(performance.now() - at);
    return outcome;
  };
})();
"""


def ghost():
    """CPU per second of play with the ghost and without, in pairs, the solver's golden game
    on seed 1 flown live on the page (up to frame 1160, in the air throughout); with the ghost,
    the tunnel's best is that very game, whose craft flies under the player's."""
    with open(os.path.join(GOLDEN, "solved.script")) as file:
        events = [[int(f), key, action == "down"] for f, action, key in
                  (line.split() for line in file if line.strip() and not line.startswith("#"))]
    link = golden_link("solved")
    best = "localStorage.setItem('gandrel.bests', %r);" % ('[["1", 99, "%s"]]' % link)
    start, end = 200, 1100
    figures = {"ghost": [], "none": []}
    frame_ms = {"ghost": [], "none": []}
    for pair in range(5):
        for name in ("ghost", "none") if pair % 2 == 0 else ("none", "ghost"):
            page = Page(url="about:blank")
            try:
                page.browser.open(page.server.url + "#seed=1",
                                  before_load=WATCH + DRIVE % json.dumps(events) + (best if name == "ghost" else ""))
                page.browser.wait_for("window.gandrel && window.gandrel.frames >= %d" % start, 30)
                pids = browser_pids(page.browser)
                before, at = process_cpu(pids), time.monotonic()
                first = page.browser.evaluate("window.gandrelFrameMs.length")
                page.browser.wait_for("window.gandrel.frames >= %d" % end, 30)
                cpu, seconds = process_cpu(pids) - before, time.monotonic() - at
                caption = page.browser.evaluate("document.getElementById('caption').textContent")
                if not caption.startswith("score:"):
                    raise AssertionError("the driven game crashed: %r" % caption)
                figures[name].append(cpu / seconds * 1000)
                times = page.browser.evaluate("window.gandrelFrameMs.slice(%d)" % first)
                frame_ms[name].append(statistics.mean(times) * 1000)
            finally:
                page.close()
    ghosted, alone = statistics.median(figures["ghost"]), statistics.median(figures["none"])
    print("CPU of the whole headless Chromium in ms a second of play (frames %d to %d), 5 pairs: "
          "with the ghost %s, median %.1f; without %s, median %.1f; the ghost costs %+.1f%%"
          % (start, end, " ".join("%.1f" % f for f in figures["ghost"]), ghosted,
             " ".join("%.1f" % f for f in figures["none"]), alone, (ghosted / alone - 1) * 100))
    ghosted, alone = statistics.median(frame_ms["ghost"]), statistics.median(frame_ms["none"])
    print("The game's frame call alone, mean µs a frame: with the ghost %s, median %.1f; "
          "without %s, median %.1f; the ghost costs %+.1f%%"
          % (" ".join("%.1f" % f for f in frame_ms["ghost"]), ghosted,
             " ".join("%.1f" % f for f in frame_ms["none"]), alone, (ghosted / alone - 1) * 100))


if __name__ == "__main__":
    chosen = sys.argv[1:] or ["refreshes", "skip", "blur", "cpu", "ghost"]
    for name in chosen:
        globals()[name]()
