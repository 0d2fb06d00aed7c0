#!/usr/bin/env bash
# Fuzzes for as long as one likes: builds the fuzz targets in build-fuzz/ with clang (installing
# it first, as root) and runs one run of them, as the test command's entry of that name does,
# for SECONDS (0, the default: until Ctrl-C). Further arguments go to libFuzzer, -fork=N to
# fuzz on N processes.
# usage: scripts/fuzz.sh link|script|sheet.classic|sheet.compat [SECONDS [OPTIONS...]]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

runs="link script sheet.classic sheet.compat"
if [ $# -lt 1 ] || [[ " $runs " != *" $1 "* ]]; then
    echo "usage: scripts/fuzz.sh link|script|sheet.classic|sheet.compat [SECONDS [OPTIONS...]]" >&2
    exit 2
fi
run="$1"
seconds="${2:-0}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "scripts/fuzz.sh: $seconds is not a number of seconds" >&2
    exit 2
fi
shift $(($# < 2 ? $# : 2))

ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
fuzz_build "$root/build-fuzz" >/dev/null
exec sh "$root/build-fuzz/fuzz-$run.sh" "$seconds" "$@"
