#!/usr/bin/env bash
# Builds the game and runs every test. Installs missing Debian packages first (as root).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# The game as players get it: unit tests, golden replays, a soak, and the end-to-end tests.
cmake -S "$root" -B "$root/build" -DGANDREL_TESTS=ON >/dev/null
cmake --build "$root/build" -j "$(build_jobs)"

# The same code with AddressSanitizer and UndefinedBehaviorSanitizer: unit tests, golden
# replays and a soak of a million frames, stopping at the first report.
cmake -S "$root" -B "$root/build-sanitize" -DGANDREL_TESTS=ON -DGANDREL_E2E=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGANDREL_SANITIZE=address,undefined \
    -DGANDREL_SOAK_FRAMES=1000000 >/dev/null
cmake --build "$root/build-sanitize" -j "$(build_jobs)"

# The unit tests and golden replays once more, built against the headers of the SDL 1.2
# compatibility layer and run on its library, as a distribution that ships only that layer
# builds the game. Its soak is short: the sanitized build's long one covers the same code.
compat_prefix="$(compat_sdk "$root/build-compat-sdk")"
cmake -S "$root" -B "$root/build-compat" -DGANDREL_TESTS=ON -DGANDREL_E2E=OFF \
    -DCMAKE_PREFIX_PATH="$compat_prefix" -DGANDREL_SOAK_FRAMES=20000 >/dev/null
cmake --build "$root/build-compat" -j "$(build_jobs)"

status=0
(cd "$root/build" && ctest --output-on-failure -j "$(build_jobs)" "$@") || status=1
(cd "$root/build-sanitize" && ctest --output-on-failure -j "$(build_jobs)" "$@") || status=1
(cd "$root/build-compat" && ctest --output-on-failure -j "$(build_jobs)" "$@") || status=1
if ! ldd "$root/build-compat/gandrel" | grep -q "build-compat-sdk"; then
    echo "build-compat/gandrel does not run on the compatibility layer" >&2
    status=1
fi

# The fuzz targets (tests/fuzz/) under clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: the link decoder, the script reader and the sheet guard, about
# 30 s each, alongside each other (the builds above replay their seeds and cases).
fuzz_missing="$(missing_packages "${FUZZ_PACKAGES[@]}" | tr '\n' ' ')"
if [ -n "$fuzz_missing" ] && [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: the fuzz targets. Install them with: sudo apt-get install -y $fuzz_missing" >&2
else
    ensure_packages "${FUZZ_PACKAGES[@]}"
    if fuzz_build "$root/build-fuzz"; then
        (cd "$root/build-fuzz" && ctest --output-on-failure -j 4 "$@") || status=1
    else
        echo "FAILED: the fuzz targets did not build" >&2
        status=1
    fi
fi

# The browser build (scripts/web.sh): the golden replays through its trace tool under node,
# and the site served from 127.0.0.1 and played in headless Chromium and Firefox ESR. Skipped
# only when its packages cannot be installed here, and then loudly.
web_missing="$(missing_packages "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" | tr '\n' ' ')"
if [ -n "$web_missing" ] && [ "$(id -u)" -ne 0 ]; then
    echo "########################################################################" >&2
    echo "# SKIPPED: the browser build's tests. Missing packages: $web_missing" >&2
    echo "# Install them with: sudo apt-get install -y $web_missing" >&2
    echo "########################################################################" >&2
else
    ensure_packages "${WEB_TEST_PACKAGES[@]}"
    if "$root/scripts/web.sh"; then
        (cd "$root/build-web" && ctest --output-on-failure -j "$(build_jobs)" "$@") || status=1
    else
        echo "FAILED: the browser build (scripts/web.sh) did not build" >&2
        status=1
    fi
fi
exit $status
