#!/usr/bin/env bash
# The long checks, too slow for every test run: some fifteen hours of simulated play through
# the trace tool (3.5 million frames) and ten minutes in a real window, each checking that the
# game's resident memory does not grow after its first minute; and the solver on 200 seeds,
# whose scripts must each fly 100,000 play frames through the trace tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$root/build" -DGANDREL_TESTS=ON

/usr/bin/python3 "$root/tests/soak/soak.py" "$root/build/gandrel-trace" \
    "$root/build/gandrel-pilot" --frames 3500000 --runs 1 --rss
/usr/bin/python3 "$root/tests/soak/window_rss.py" "$root/build" "${SOAK_MINUTES:-10}"
/usr/bin/python3 "$root/tests/soak/solve_soak.py" "$root/build/gandrel-solve" \
    "$root/build/gandrel-trace" --seeds 200 --frames 100000
