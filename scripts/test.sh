#!/usr/bin/env bash
# Builds the game and runs every test. Installs missing Debian packages first (as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages $BUILD_PACKAGES $TEST_PACKAGES
cmake -S "$root" -B "$root/build" -DGANDREL_TESTS=ON >/dev/null
cmake --build "$root/build" -j "$(build_jobs)"
cd "$root/build"
ctest --output-on-failure -j "$(build_jobs)" "$@"
