#!/usr/bin/env bash
# Builds the game and starts it. Installs missing Debian packages first (as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
# The build folder keeps whatever configuration it has (the tests too, if the test command
# built them there), so playing after testing rebuilds nothing.
echo "Building the game in build/ ..." >&2
configure_and_build "$root/build"
cd "$root/build"
exec ./gandrel "$@"
