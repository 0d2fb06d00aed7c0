#!/usr/bin/env bash
# Measures the game's cost: frame costs against a floor on SDL's dummy display, then the
# real paced loop in an X server (the one DISPLAY names, or an Xvfb of its own) beside its
# earlier pacing and a floor, each for PACED_SECONDS (default 60, so about three minutes).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth
configure_and_build "$root/build"

seconds="${PACED_SECONDS:-60}"
"$root/build/gandrel-bench"
if [ -n "${DISPLAY:-}" ]; then
    "$root/build/gandrel-bench" --paced "$seconds"
else
    xvfb-run -a -s "-screen 0 640x480x24" "$root/build/gandrel-bench" --paced "$seconds"
fi
