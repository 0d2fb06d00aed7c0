#!/usr/bin/python3
"""Soak: many random scripts through the trace tool, the game's invariants checked on every
frame, and each seed's trace compared with a second run of the same script.

usage: soak.py TRACE PILOT --frames N [--runs K] [--jobs J] [--master-seed M] [--rss]

With --rss it also reads the trace tool's resident memory after the first simulated minute
(3,750 frames) and at the end of each run, and fails if it grew.
"""
import argparse
import hashlib
import multiprocessing
import os
import random
import subprocess
import sys
import tempfile

KEYS = ["up", "down", "left", "right", "other"]
ARROWS = KEYS[:4]
MAX_EVENTS_PER_FRAME = 100  # src/runs/script.h: what one frame of a script may hold
MINUTE_FRAMES = 3750  # 62.5 frames a second

# The game's own constants, as src/game/state.h and the tunnel's rules give them.
PLAY, QUIT, GAME_OVER, TITLE = 0, 1, 2, 3  # Phase
COLUMN_COUNT = 21
COLUMN_W = 16
SCREEN_W = 320
SCREEN_H = 240
MAX_GAP = 120  # a regenerated passage is 80 to 120 rows high; game over only narrows it
CRAFT_MAX_X = SCREEN_W - 16  # the craft's left edge stays within 0 to 304 in play
COLUMN_MAX_X = SCREEN_W + COLUMN_W * (COLUMN_COUNT - 1)  # 640: column 20's start
FIRST_REGENERATION = 168  # the play frame on which column 0 first comes back on the right
FRAMES_PER_REGENERATION = COLUMN_W // 2  # one column every 8 frames, at 2 pixels a frame
ALLOWED = {
    (TITLE, TITLE), (TITLE, PLAY), (PLAY, PLAY), (PLAY, GAME_OVER), (GAME_OVER, GAME_OVER),
    (GAME_OVER, PLAY),
}

# Where things stand in a trace line (tools/trace.cpp's printFrame):
# "F phase phaseTimer score scoreTick x y dx dy tick fall | gap x y ... | caption".
FIELD_PHASE = 1
FIELD_X = 5
FIELD_BAR = 11
FIELD_COLUMNS = FIELD_BAR + 1
FIELD_SECOND_BAR = FIELD_COLUMNS + 3 * COLUMN_COUNT


def pilot_events(pilot, seed, frames):
    out = subprocess.run(
        [pilot, str(seed), str(frames), "40"], capture_output=True, text=True, check=True
    ).stdout
    events = {}
    for line in out.splitlines():
        frame, rest = line.split(" ", 1)
        events.setdefault(int(frame), []).append(rest)
    return events


def make_script(rng, pilot, seed, frames):
    """A random script: keys (held across restarts too), mouse moves, bursts and quits."""
    piloted = rng.random() < 0.5
    # A piloted run flies long games, where the tunnel drifts furthest; its noise leaves the
    # arrow keys alone.
    events = pilot_events(pilot, seed, frames) if piloted else {}
    keys = ["other"] if piloted else KEYS
    held = set()
    rate = rng.choice([0.002, 0.02, 0.1])
    for frame in range(1, frames + 1):
        todo = []
        if rng.random() < rate:
            key = rng.choice(keys)
            if rng.random() < 0.1:
                todo.append(rng.choice(["down ", "up "]) + key)  # unpaired on purpose
            elif key in held:
                held.discard(key)
                todo.append("up " + key)
            else:
                held.add(key)
                todo.append("down " + key)
        if rng.random() < 0.01:
            todo.append("mouse")
        if rng.random() < 0.0005:
            for _ in range(rng.randint(1, MAX_EVENTS_PER_FRAME)):
                todo.append(
                    rng.choice(["mouse", "down " + rng.choice(keys), "up " + rng.choice(keys)])
                )
        if todo:
            slot = events.setdefault(frame, [])
            slot.extend(todo[: MAX_EVENTS_PER_FRAME - len(slot)])
    if rng.random() < 0.15:
        frame = rng.randint(frames * 9 // 10, frames)  # late, so that the total still counts
        slot = events.setdefault(frame, [])
        if len(slot) < MAX_EVENTS_PER_FRAME:
            slot.insert(rng.randint(0, len(slot)), "quit")
    return "".join(
        "%d %s\n" % (frame, event) for frame in sorted(events) for event in events[frame]
    )


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Checker:
    def __init__(self, name):
        self.name = name
        self.previous = None
        self.play_frame = 0
        self.regenerated = [False] * COLUMN_COUNT
        self.frames = 0

    def fail(self, frame, message):
        raise AssertionError("%s, frame %s: %s" % (self.name, frame, message))

    def check(self, line):
        fields = line.split(" ")
        frame = fields[0]
        phase = int(fields[FIELD_PHASE])
        x = int(fields[FIELD_X])
        columns = [int(value) for value in fields[FIELD_COLUMNS:FIELD_SECOND_BAR]]
        if (
            fields[FIELD_BAR] != "|"
            or fields[FIELD_SECOND_BAR] != "|"
            or len(columns) != 3 * COLUMN_COUNT
        ):
            self.fail(frame, "malformed line")
        self.frames += 1
        previous = self.previous
        before = previous[0] if previous else TITLE
        if phase != QUIT and (before, phase) not in ALLOWED:
            self.fail(frame, "phase %d after %d" % (phase, before))
        if before == QUIT:
            self.fail(frame, "a frame after the quit")
        started = before != PLAY and phase == PLAY
        if before == PLAY:
            self.play_frame += 1
        for i in range(COLUMN_COUNT):
            gap, cx, cy = columns[3 * i], columns[3 * i + 1], columns[3 * i + 2]
            if cx % 2 or not -(COLUMN_W - 2) <= cx <= COLUMN_MAX_X:
                self.fail(frame, "column %d at x %d" % (i, cx))
            if not 0 <= gap <= MAX_GAP:
                self.fail(frame, "column %d gap %d" % (i, gap))
        if before == PLAY:
            moved_back = [
                i for i in range(COLUMN_COUNT) if columns[3 * i + 1] > previous[1][3 * i + 1]
            ]
            due = (
                self.play_frame >= FIRST_REGENERATION
                and (self.play_frame - FIRST_REGENERATION) % FRAMES_PER_REGENERATION == 0
            )
            if len(moved_back) != (1 if due else 0):
                self.fail(frame, "play frame %d regenerated %r" % (self.play_frame, moved_back))
            for i in moved_back:
                self.regenerated[i] = True
            if not 0 <= x <= CRAFT_MAX_X:
                self.fail(frame, "craft at x %d" % x)
        if started:
            self.play_frame = 0
            self.regenerated = [False] * COLUMN_COUNT
        for i in range(COLUMN_COUNT):
            if self.regenerated[i]:
                gap, cy = columns[3 * i], columns[3 * i + 2]
                if cy + SCREEN_H - gap // 2 < 0 or cy + SCREEN_H + gap // 2 - 1 > SCREEN_H - 1:
                    self.fail(frame, "column %d passage off the screen (y %d gap %d)" % (i, cy, gap))
        self.previous = (phase, columns)


def run_trace(trace, seed, frames, script_path, name, measure_rss):
    process = subprocess.Popen(
        [trace, "--seed", str(seed), "--frames", str(frames), "--script", script_path],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        text=True,
        bufsize=1 << 20,
        cwd=os.path.dirname(trace),  # beside the sprite sheet, so the pictures are drawn
    )
    checker = Checker(name)
    digest = hashlib.sha256()
    rss = []
    for line in process.stdout:
        digest.update(line.encode())
        checker.check(line.rstrip("\n"))
        # The figure after the first minute, then the latest one, read now and then.
        if measure_rss and checker.frames == MINUTE_FRAMES:
            rss = [rss_kib(process.pid)]
        elif measure_rss and checker.frames > MINUTE_FRAMES and checker.frames % 10000 == 0:
            rss[1:] = [rss_kib(process.pid)]
    if process.wait() != 0:
        raise AssertionError("%s: the trace tool exited %d" % (name, process.returncode))
    return checker.frames, digest.hexdigest(), rss


def soak_one(job):
    trace, pilot, seed, frames, script, index, twice, measure_rss = job
    name = "run %d (seed %d)" % (index, seed)
    with tempfile.NamedTemporaryFile("w", suffix=".script", delete=False) as file:
        file.write(script)
        path = file.name
    try:
        done, digest, rss = run_trace(trace, seed, frames, path, name, measure_rss)
        if twice:
            _, again, _ = run_trace(trace, seed, frames, path, name + ", again", False)
            if again != digest:
                raise AssertionError("%s: the same seed and script gave another trace" % name)
        return done, script.count("\n"), rss
    finally:
        os.unlink(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("pilot")
    parser.add_argument("--frames", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=40)
    # The processors this process may run on, as nproc counts them (a CPU set, taskset), not
    # all the machine has: more workers than those would only crowd out the tests beside it.
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--master-seed", type=int, default=20261218)
    parser.add_argument("--rss", action="store_true")
    options = parser.parse_args()
    options.trace = os.path.abspath(options.trace)
    options.pilot = os.path.abspath(options.pilot)

    rng = random.Random(options.master_seed)
    # Quits end some runs early, so each run is given a little more than its share.
    per_run = max(1, options.frames * 103 // 100 // options.runs + 1)
    edges = [-(2**31), 2**31 - 1, 0, -1]
    jobs = []
    for index in range(options.runs):
        seed = edges[index] if index < len(edges) else rng.randint(-(2**31), 2**31 - 1)
        script = make_script(rng, options.pilot, seed, per_run)
        jobs.append(
            # Every fourth run is repeated to compare traces; the long memory runs are not.
            (options.trace, options.pilot, seed, per_run, script, index,
             index % 4 == 0 and not options.rss, options.rss)
        )
    with multiprocessing.Pool(options.jobs) as pool:
        results = pool.map(soak_one, jobs, chunksize=1)
    frames = sum(result[0] for result in results)
    events = sum(result[1] for result in results)
    print("soaked %d frames in %d runs, %d scripted events, master seed %d"
          % (frames, len(results), events, options.master_seed))
    if options.rss:
        for index, (_, _, rss) in enumerate(results):
            if len(rss) == 2:
                print("run %d: rss after a minute %d KiB, at the end %d KiB" % (index, rss[0], rss[1]))
                if rss[1] > rss[0]:
                    raise AssertionError("run %d: memory grew from %d to %d KiB" % (index, *rss))
    if frames < options.frames:
        raise AssertionError("only %d frames soaked" % frames)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("soak failed: %s" % failure, file=sys.stderr)
        sys.exit(1)
