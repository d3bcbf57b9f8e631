#!/usr/bin/env bash
# Inspects the Debian packages that `cmake --workflow --preset package`
# built, and, with --install (as root), installs them, builds a C host
# against the system paths with no extra flags, runs it and removes them.
#   packaging/check_debs.sh [--install] [BUILD_DIR]   (default build/package)
set -euo pipefail
install=0
if [ "${1:-}" = --install ]; then install=1; shift; fi
build=${1:-build/package}
source=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

version=$(sed -n 's/#define TINTWARDEN_VERSION_STRING "\(.*\)"/\1/p' "$source/include/tintwarden.h")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
runtime="$build/libtintwarden0_${version}_${arch}.deb"
dev="$build/libtintwarden-dev_${version}_${arch}.deb"
[ -f "$runtime" ] && [ -f "$dev" ] || fail "missing $runtime or $dev"

field() { dpkg-deb -f "$1" "$2"; }
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }

[ "$(field "$runtime" Package)" = libtintwarden0 ] || fail "runtime package name"
[ "$(field "$dev" Package)" = libtintwarden-dev ] || fail "development package name"
for deb in "$runtime" "$dev"; do
    [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture"
    [ "$(field "$deb" Version)" = "$version" ] || fail "$deb: version"
done
field "$dev" Depends | grep -qx "libtintwarden0 (= $version)" || fail "-dev must depend on libtintwarden0 (= $version)"
field "$runtime" Depends | grep -q '^libc6 (>= ' || fail "runtime must depend on libc6 (from dpkg-shlibdeps)"
dpkg-deb --ctrl-tarfile "$runtime" | tar -xO ./shlibs | grep -qx "libtintwarden 0 libtintwarden0 (>= $version)" \
    || fail "runtime package lacks its shlibs entry"

lib="./usr/lib/$multiarch"
expected_runtime="$lib/libtintwarden.so.0
$lib/libtintwarden.so.$version"
[ "$(files "$runtime")" = "$expected_runtime" ] || fail "runtime contents: $(files "$runtime")"
expected_dev=$(sort <<LIST
./usr/include/tintwarden.h
$lib/libtintwarden.so
$lib/pkgconfig/tintwarden.pc
$lib/cmake/tintwarden/tintwardenConfig.cmake
$lib/cmake/tintwarden/tintwardenConfigVersion.cmake
$lib/cmake/tintwarden/tintwardenTargets.cmake
$lib/cmake/tintwarden/tintwardenTargets-relwithdebinfo.cmake
./usr/share/man/man3/tintwarden.3
$(sed 's|.*|./usr/share/man/man3/&.3|' "$source/tests/exported_names.txt")
LIST
)
[ "$(files "$dev")" = "$expected_dev" ] || fail "development contents: $(files "$dev")"
dpkg-deb -c "$runtime" | grep -q "libtintwarden.so.0 -> libtintwarden.so.$version" || fail "SONAME link"
dpkg-deb -c "$dev" | grep -q "libtintwarden.so -> libtintwarden.so.0" || fail "development link"
[ "$(dpkg-deb --fsys-tarfile "$dev" | tar -xO ./usr/share/man/man3/tintwarden_filter_pixels.3)" = ".so man3/tintwarden.3" ] \
    || fail "link pages must point to tintwarden(3)"
echo "packages: $(basename "$runtime") and $(basename "$dev") hold what they should"

[ "$install" = 1 ] || exit 0
work=$(mktemp -d)
cleanup() { dpkg -P libtintwarden-dev libtintwarden0 >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
dpkg -i "$runtime" "$dev" >/dev/null
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/c_host.c" -o "$work/host" -ltintwarden
"$work/host" >/dev/null || fail "host against the installed packages"
cc "$source/tests/c_host.c" -o "$work/host_pc" $(pkg-config --cflags --libs tintwarden)
"$work/host_pc" >/dev/null || fail "pkg-config host against the installed packages"
# Some images tell dpkg to leave out manual pages.
if command -v man >/dev/null && [ -e /usr/share/man/man3/tintwarden.3 ]; then
    man -w tintwarden_filter_pixels >/dev/null || fail "man does not find tintwarden_filter_pixels"
fi
echo "installed with dpkg, built a host with no extra flags, ran it, removed the packages"
