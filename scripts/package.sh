#!/usr/bin/env bash
# Builds the Debian package, build-package/gandrel_<version>_<arch>.deb, and checks it with
# lintian. Installs missing Debian packages first (as root). Prints the package's path.
#
#   scripts/package.sh [CMAKE OPTIONS...]
#
# passes its arguments on to CMake, such as -DGANDREL_MAINTAINER="Name <mail>",
# -DGANDREL_HOMEPAGE=URL or -DGANDREL_APPSTREAM_ID=ID; they stay set for later builds.
set -euo pipefail
# The package's folders and files take their permissions from the umask of whoever builds it:
# under a umask such as 077 its folders would be closed to every other user, and the game too.
umask 022
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/packages.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
dir="$root/build-package"
# Debian's flags map the folder they are asked from to "." in what the compiler records, so
# that is the source tree wherever the script is started from.
cd "$root"

# The same source gives the same package, byte for byte: every time stamp in it is the last
# commit's (or, outside a git checkout, the newest release's), unless the caller gives one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
    else
        released="$(awk '/^[0-9]+\.[0-9]+\.[0-9]+ / { print $2, ($3 == "" ? "12:00" : $3); exit }' \
            "$root/packaging/releases.txt")"
        SOURCE_DATE_EPOCH="$(date -u -d "$released" +%s)"
    fi
fi
export SOURCE_DATE_EPOCH

# Built as Debian builds its own packages: its compiler and linker flags, hardening included,
# and no build type of CMake's own on top of them. Its map of the source folder to "." is
# CMake's instead (see GANDREL_DEBIAN), which holds a folder with a space in its name.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
flags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
flags="$(printf '%s\n' "$flags" | sed 's/ *-ffile-prefix-map=[^ ]*//g')"
cmake -S "$root" -B "$dir" -DGANDREL_TESTS=OFF -DGANDREL_DEBIAN=ON \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$dir" -j "$(build_jobs)" >/dev/null

# The libraries the game links, as dpkg-shlibdeps words them, except that either SDL 1.2
# library will do: the classic one, the compatibility layer's drop-in for it (which provides
# libsdl1.2debian), or the compatibility layer alone, which the launcher then points the game at.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
touch "$scratch/debian/control"
depends="$(cd "$scratch" && dpkg-shlibdeps -O "$dir/gandrel" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')"
case "$depends" in
*"libsdl1.2debian"*) ;;
*)
    echo "package.sh: no SDL 1.2 dependency found for the game: $depends" >&2
    exit 1
    ;;
esac
depends="$(echo "$depends" | sed 's/libsdl1\.2debian\( ([^)]*)\)\?/& | libsdl1.2-compat/')"

rm -f "$dir"/gandrel_*.deb
(cd "$dir" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_DEPENDS="$depends" >/dev/null)
deb="$(ls "$dir"/gandrel_*.deb)"

# Lintian's errors and warnings fail the build (a folder's permissions are only a warning to it);
# its remarks of lesser weight are not shown. (It frowns on being run as root, which builds here
# often are; that remark alone is dropped.) It leaves scratch files of its own in the temporary
# folder, so it is given one to itself.
status=0
lintian_tmp="$(mktemp -d)"
report="$(TMPDIR="$lintian_tmp" lintian --fail-on error,warning "$deb" 2>&1)" || status=$?
rm -rf "$lintian_tmp"
printf '%s\n' "$report" | grep -v "running with root privileges" >&2 || true
if [ "$status" -ne 0 ]; then
    echo "package.sh: lintian found errors or warnings in $deb" >&2
    exit 1
fi
echo "$deb"
