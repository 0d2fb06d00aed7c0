#!/usr/bin/env bash
# Builds the game and runs every test. Installs missing Debian packages first (as root). Ends
# with one line for each run of the tests, and exits 1 if any of them failed, however long
# ago it scrolled past.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# One line for each run of the tests, in the order they ran, and whether any failed.
summary=()
status=0
started=$SECONDS

# elapsed SECONDS: a duration as minutes and seconds.
elapsed() {
    printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
}

# run_tests NAME DIR [CTEST ARGUMENTS...]: runs the tests of the build in DIR, and notes their
# outcome in the summary: ctest's own count, and the name of every test that failed.
run_tests() {
    local name="$1" dir="$2"
    shift 2
    local log="$dir/Testing/last-run.log" from=$SECONDS verdict=passed line failed
    mkdir -p "$dir/Testing"
    if ! (cd "$dir" && ctest --output-on-failure -j "$(build_jobs)" "$@") 2>&1 | tee "$log"; then
        verdict=FAILED
        status=1
    fi
    line="$(grep -E '^[0-9]+% tests passed|^No tests were found' "$log" | tail -n 1 || true)"
    failed="$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9][0-9]* - //p' "$log" |
        paste -sd ',' - | sed 's/,/, /g')"
    line="${line:-ctest said nothing of its tests}${failed:+: $failed}"
    summary+=("$verdict $name: $line ($(elapsed $((SECONDS - from))))")
}

# note VERDICT NAME TEXT: a line of the summary for a check that is no ctest run.
note() {
    summary+=("$1 $2: $3")
    if [ "$1" = FAILED ]; then
        status=1
    fi
}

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

run_tests build "$root/build" "$@"
run_tests build-sanitize "$root/build-sanitize" "$@"
run_tests build-compat "$root/build-compat" "$@"
if ! ldd "$root/build-compat/gandrel" | grep -q "build-compat-sdk"; then
    note FAILED build-compat "gandrel does not run on the compatibility layer"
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
    note SKIPPED build-web "missing packages: $web_missing"
else
    ensure_packages "${WEB_TEST_PACKAGES[@]}"
    if "$root/scripts/web.sh"; then
        run_tests build-web "$root/build-web" "$@"
    else
        note FAILED build-web "the browser build (scripts/web.sh) did not build"
    fi
fi

echo
echo "The test runs, in $(elapsed $((SECONDS - started))) with the builds:"
printf '%s\n' "${summary[@]}"
exit $status
