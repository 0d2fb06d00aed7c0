#!/usr/bin/env bash
# Builds the game and starts it. Installs missing Debian packages first (as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages $BUILD_PACKAGES
configure_and_build "$root/build" -DGANDREL_TESTS=OFF
cd "$root/build"
exec ./gandrel "$@"
