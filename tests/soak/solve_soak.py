#!/usr/bin/python3
"""Solver soak: on many seeds, the solver's script, replayed by the trace tool, flies a long
first game to its end (tests/solve/check.sh survives), so that no tunnel has a wall the craft
cannot pass within that many play frames.

usage: solve_soak.py SOLVER TRACE [--seeds K] [--frames N] [--jobs J]

The seeds are 2654435769 * i modulo 2**32 for i from 0 to K - 1, spread over the whole range.
"""
import argparse
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "solve", "check.sh")


def seeds(count):
    return [(2654435769 * i) % 2**32 for i in range(count)]


def survives(solver, trace, seed, frames):
    """None when the seed's script flies every frame, or what went wrong."""
    run = subprocess.run(
        ["sh", CHECK, "survives", solver, trace, str(seed), str(frames)],
        capture_output=True, text=True, cwd=os.path.dirname(trace))
    if run.returncode == 0:
        return None
    said = (run.stdout + run.stderr).strip().splitlines()
    return "seed %d: %s" % (seed, said[-1] if said else "status %d" % run.returncode)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("solver")
    parser.add_argument("trace")
    parser.add_argument("--seeds", type=int, default=200)
    parser.add_argument("--frames", type=int, default=100000)
    # Half the processors this process may run on (its CPU set, as nproc counts them).
    parser.add_argument("--jobs", type=int, default=max(1, len(os.sched_getaffinity(0)) // 2))
    options = parser.parse_args()
    solver = os.path.abspath(options.solver)
    trace = os.path.abspath(options.trace)
    start = time.monotonic()
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        failures = [f for f in pool.map(
            lambda seed: survives(solver, trace, seed, options.frames), seeds(options.seeds))
            if f is not None]
    for failure in failures:
        print(failure)
    print("%d of %d seeds solved for %d play frames, in %.0f s with %d jobs" % (
        options.seeds - len(failures), options.seeds, options.frames,
        time.monotonic() - start, options.jobs))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
