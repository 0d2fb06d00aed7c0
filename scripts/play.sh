#!/usr/bin/env bash
# Builds the game and starts it as the installed gandrel command does: on SDL 1.2's
# compatibility layer where it is installed, in the largest window that fits the screen, with
# no sound. Installs missing Debian packages first (as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
# The build folder keeps whatever configuration it has (the tests too, if the test command
# built them there), so playing after testing rebuilds nothing.
echo "Building the game in build/ ..." >&2
configure_and_build "$root/build"

# The command itself (packaging/gandrel.in), in a tree laid out as an install lays it out, of
# links into the build folder: it chooses the library, the window's size and the way of scaling,
# and keeps SDL from opening a sound device, which would print ALSA's complaints on a machine
# without a sound card and leave a sound server's files in the home and temporary folders.
tree="$root/build/play"
mkdir -p "$tree/bin" "$tree/libexec/gandrel" "$tree/share/gandrel"
install -m 755 "$root/build/launcher/gandrel" "$tree/bin/gandrel"
for program in gandrel gandrel-probe; do
    ln -sfn "$root/build/$program" "$tree/libexec/gandrel/$program"
done
ln -sfn "$root/build/sprites.bmp" "$tree/share/gandrel/sprites.bmp"
exec "$tree/bin/gandrel" "$@"
