# Sourced by the play and test scripts: makes sure the Debian packages they need are there.
# As root it installs what is missing; otherwise it prints the one line that would.

BUILD_PACKAGES="cmake g++ make pkg-config libsdl1.2-dev"
TEST_PACKAGES="libgtest-dev xvfb python3 python3-xlib libsdl1.2-compat valgrind"

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Some packages are missing. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    # Another install may hold the package manager's lock: wait for it instead of failing.
    local wait_for_lock=(-o DPkg::Lock::Timeout=600)
    apt-get "${wait_for_lock[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive apt-get "${wait_for_lock[@]}" install -y -qq \
        --no-install-recommends "${missing[@]}" >&2
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}

# configure_and_build DIR [CMAKE OPTIONS...]: configures the project in DIR and builds it.
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$(build_jobs)" >/dev/null
}
