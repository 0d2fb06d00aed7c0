#!/usr/bin/env bash
# Builds the game and runs every test. Installs missing Debian packages first (as root). Ends
# with one line for each run of the tests, and exits 1 if any of them failed, however long
# ago it scrolled past.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

started=$SECONDS
# Lines for the summary that are no run of the tests, and whether anything failed.
notes=()
status=0

# elapsed SECONDS: a duration as minutes and seconds.
elapsed() {
    printf '%d min %02d s' $(($1 / 60)) $(($1 % 60))
}

# note VERDICT NAME TEXT: a line of the summary for a check that is no run of the tests.
note() {
    notes+=("$1 $2: $3")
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
if ! ldd "$root/build-compat/gandrel" | grep -q "build-compat-sdk"; then
    note FAILED build-compat "gandrel does not run on the compatibility layer"
fi

# The fuzz targets (tests/fuzz/) under clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: the link decoder, the script reader and the sheet guard, about
# 30 s each, alongside each other (the builds above replay their seeds and cases).
fuzz_built=0
fuzz_missing="$(missing_packages "${FUZZ_PACKAGES[@]}" | tr '\n' ' ')"
if [ -n "$fuzz_missing" ] && [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: the fuzz targets. Install them with: sudo apt-get install -y $fuzz_missing" >&2
    note SKIPPED build-fuzz "missing packages: $fuzz_missing"
else
    ensure_packages "${FUZZ_PACKAGES[@]}"
    if fuzz_build "$root/build-fuzz"; then
        fuzz_built=1
    else
        note FAILED build-fuzz "the fuzz targets did not build"
    fi
fi

# The browser build (scripts/web.sh): the golden replays through its trace tool under node,
# and the site served from 127.0.0.1 and played in headless Chromium and Firefox ESR. Skipped
# only when its packages cannot be installed here, and then loudly.
web_built=0
web_missing="$(missing_packages "${WEB_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" | tr '\n' ' ')"
if [ -n "$web_missing" ] && [ "$(id -u)" -ne 0 ]; then
    echo "########################################################################" >&2
    echo "# SKIPPED: the browser build's tests. Missing packages: $web_missing" >&2
    echo "# Install them with: sudo apt-get install -y $web_missing" >&2
    echo "########################################################################" >&2
    note SKIPPED build-web "missing packages: $web_missing"
else
    ensure_packages "${WEB_TEST_PACKAGES[@]}"
    if GANDREL_WEB_HOST="$root/build" "$root/scripts/web.sh"; then
        web_built=1
    else
        note FAILED build-web "the browser build (scripts/web.sh) did not build"
    fi
fi

# run_tests NAME DIR [CTEST ARGUMENTS...]: runs the tests of the build in DIR into a log of its
# own, shows the log whole once the run is over, and writes the run's line of the summary
# beside it (CTest's own count, and the name of every test that failed); returns 1 if any
# test failed.
run_tests() {
    local name="$1" dir="$2"
    shift 2
    local log="$dir/Testing/last-run.log" from=$SECONDS verdict=passed result=0 line failed
    mkdir -p "$dir/Testing"
    if ! (cd "$dir" && ctest --output-on-failure -j "$(build_jobs)" "$@") >"$log" 2>&1; then
        verdict=FAILED
        result=1
    fi
    line="$(grep -E '^[0-9]+% tests passed|^No tests were found' "$log" | tail -n 1 || true)"
    failed="$(sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9][0-9]* - //p' "$log" |
        paste -sd ',' - | sed 's/,/, /g')"
    line="${line:-ctest said nothing of its tests}${failed:+: $failed}"
    echo "$verdict $name: $line ($(elapsed $((SECONDS - from))))" >"$dir/Testing/last-run.summary"
    # One log at a time, so that two runs that end together do not mix their lines.
    flock "$root/build/Testing/show.lock" cat "$log"
    return $result
}

# Two runs at a time, each pairing a run that spends its time waiting on real-time frames and
# browsers with one that keeps the processor busy: the desktop build's end-to-end tests then
# the compatibility layer's, and the sanitized build's then the browser's.
rm -f "$root"/build*/Testing/last-run.summary
mkdir -p "$root/build/Testing"
echo "Running the tests, two builds at a time; each run's output follows when it ends." >&2
(
    run_tests build "$root/build" "$@" || true
    run_tests build-compat "$root/build-compat" "$@" || true
    if [ "$fuzz_built" -eq 1 ]; then
        run_tests build-fuzz "$root/build-fuzz" "$@" || true
    fi
) &
first_pair=$!
(
    run_tests build-sanitize "$root/build-sanitize" "$@" || true
    if [ "$web_built" -eq 1 ]; then
        run_tests build-web "$root/build-web" "$@" || true
    fi
) &
second_pair=$!
wait "$first_pair" "$second_pair" || true

echo
echo "The test runs, in $(elapsed $((SECONDS - started))) with the builds:"
for name in build build-sanitize build-compat build-fuzz build-web; do
    summary="$root/$name/Testing/last-run.summary"
    if [ -f "$summary" ]; then
        cat "$summary"
        if grep -q '^FAILED' "$summary"; then
            status=1
        fi
    elif { [ "$name" != build-web ] || [ "$web_built" -eq 1 ]; } &&
        { [ "$name" != build-fuzz ] || [ "$fuzz_built" -eq 1 ]; }; then
        echo "FAILED $name: its tests did not run"
        status=1
    fi
done
if [ ${#notes[@]} -gt 0 ]; then
    printf '%s\n' "${notes[@]}"
fi
exit $status
