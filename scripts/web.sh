#!/usr/bin/env bash
# Builds the browser version into build-web/site/ (installing what it needs first, as root);
# with --serve [PORT] it then serves the site on 127.0.0.1 and prints the address to open.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

serve=0
port=8080
while [ $# -gt 0 ]; do
    case "$1" in
    --serve)
        serve=1
        if [ $# -gt 1 ] && [[ "$2" =~ ^[0-9]+$ ]]; then
            port="$2"
            shift
        fi
        ;;
    *)
        echo "usage: scripts/web.sh [--serve [PORT]]" >&2
        exit 2
        ;;
    esac
    shift
done

# The port is checked before the build, which takes a while: 80800 is no port at all.
if [ "$serve" -eq 1 ] && { [ "${#port}" -gt 5 ] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; }; then
    echo "scripts/web.sh: $port is not a port: give one from 1 to 65535" >&2
    exit 2
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"

web="$root/build-web"
# The sprite sheet and the page's icons are drawn by the desktop build's own tool, from the
# same text source; the desktop's trace tool and pilot are built beside it for the browser
# tests, which check the page's runs against them.
cmake -S "$root" -B "$web/host" -DGANDREL_TESTS=OFF >/dev/null
cmake --build "$web/host" --target sprites makesprites gandrel-trace gandrel-pilot -j "$(build_jobs)" >/dev/null

# Debian's emscripten needs its JavaScript modules from Debian's folder, and Debian's Python.
export NODE_PATH=/usr/share/nodejs
export EMSDK_PYTHON=/usr/bin/python3
emcmake cmake -S "$root/web" -B "$web" -DGANDREL_SPRITES="$web/host/sprites.bmp" \
    -DGANDREL_ICON_SOURCE="$web/host/generated/icon_pixels.cpp" -DGANDREL_DESKTOP_TOOLS="$web/host" \
    -DGANDREL_MAKESPRITES="$web/host/makesprites" \
    >/dev/null
cmake --build "$web" -j "$(build_jobs)"
echo "The browser version is in $web/site/" >&2

if [ "$serve" -eq 1 ]; then
    # The address is printed only once the port is ours: a port in use, or one this user may
    # not take, is said in one line. Each file goes out precompressed where the browser
    # accepts it.
    exec /usr/bin/python3 "$root/scripts/serve.py" "$port" "$web/site"
fi
