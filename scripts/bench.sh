#!/usr/bin/env bash
# Measures the game's cost: frame costs against a floor on SDL's dummy display, then the
# real paced loop in an X server (the one DISPLAY names, or an Xvfb of its own).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" xvfb xauth
configure_and_build "$root/build"

"$root/build/gandrel-bench"
if [ -n "${DISPLAY:-}" ]; then
    "$root/build/gandrel-bench" --paced
else
    xvfb-run -a -s "-screen 0 640x480x24" "$root/build/gandrel-bench" --paced
fi
