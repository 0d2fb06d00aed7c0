#!/usr/bin/env bash
# Retakes the README's pictures (docs/*.png) from a real run of the game under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
configure_and_build "$root/build" -DGANDREL_TESTS=ON
GANDREL_BUILD_DIR="$root/build" GANDREL_SDL=classic GANDREL_PICTURES="$root/docs" \
    /usr/bin/python3 "$root/tests/e2e/e2e_test.py" StartUp Steering CrashAndRestart
