# Sourced by the project's scripts: makes sure the Debian packages they need are there, and
# builds. As root it installs what is missing; otherwise it prints the one line that would.

# The project's root, wherever this file is sourced from.
GANDREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(cmake g++ make pkg-config libsdl1.2-dev libpng-dev)
# openbox: a window manager, for the test of F11's fullscreen; weston: a Wayland compositor;
# libfaketime: a monotonic clock made to step back, for the test of the wait between frames.
TEST_PACKAGES=(libgtest-dev xvfb python3 python3-xlib python3-pil imagemagick libsdl1.2-compat valgrind
    openbox weston libfaketime)
# What scripts/package.sh needs to build the Debian package and check it.
PACKAGE_PACKAGES=(dpkg-dev gzip lintian desktop-file-utils appstream man-db)
# How long an install waits for another package manager to finish.
APT_LOCK_SECONDS=600
# The fuzz build (tests/fuzz/): clang, and its runtime libraries with libFuzzer.
FUZZ_PACKAGES=(clang libclang-rt-dev)
# The browser build (scripts/web.sh), with the minifier of its modules and the compressors of
# its precompressed files, and the browsers its tests run it in.
WEB_PACKAGES=(emscripten python3 gzip brotli terser)
WEB_TEST_PACKAGES=(chromium firefox-esr python3-websocket python3-pil imagemagick)

# missing_packages PACKAGE...: prints those of the packages that are not installed.
missing_packages() {
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package"
        fi
    done
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Some packages are missing. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    apt-get -o DPkg::Lock::Timeout="$APT_LOCK_SECONDS" update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$APT_LOCK_SECONDS" \
        install -y -qq --no-install-recommends "${missing[@]}" >&2
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}

# compat_sdk DIR: unpacks the SDL 1.2 compatibility layer's headers into DIR and prints the
# prefix to build against. Its -dev package conflicts with libsdl1.2-dev, so it is never
# installed. Its library comes from libsdl1.2-compat; a link in DIR names it, so that a build
# against DIR finds it at run time through its RPATH, ahead of the classic library.
compat_sdk() {
    local dir="$1"
    local multiarch
    multiarch="$(gcc -print-multiarch)"
    if [ ! -e "$dir/usr/include/SDL/SDL.h" ]; then
        local download
        download="$(mktemp -d)"
        chmod 755 "$download" # apt fetches as its own user
        if ! (cd "$download" && apt-get download -qq libsdl1.2-compat-dev 2>/dev/null); then
            apt-get -o DPkg::Lock::Timeout="$APT_LOCK_SECONDS" update -qq
            (cd "$download" && apt-get download -qq libsdl1.2-compat-dev)
        fi
        mkdir -p "$dir"
        dpkg-deb -x "$download"/libsdl1.2-compat-dev_*.deb "$dir"
        rm -rf "$download"
    fi
    ln -sfn "/usr/lib/$multiarch/sdl12-compat/libSDL-1.2.so.0" \
        "$dir/usr/lib/$multiarch/libSDL-1.2.so.0"
    echo "$dir/usr"
}

# fuzz_build DIR: configures the fuzz targets (tests/fuzz/) in DIR with clang and builds them.
fuzz_build() {
    cmake -S "$GANDREL_ROOT/tests/fuzz" -B "$1" -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
        cmake --build "$1" -j "$(build_jobs)"
}

# configure_and_build DIR [CMAKE OPTIONS...]: configures the project in DIR and builds it,
# showing the build's progress.
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$GANDREL_ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(build_jobs)"
}
