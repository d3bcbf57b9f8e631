#!/usr/bin/env bash
# Inspects the four Debian packages that `cmake --workflow --preset package`
# built, and, with --install (as root), installs them, builds a C host
# against the system paths with no extra flags, runs it and the command
# from /usr/bin, and removes them.
#   packaging/check_debs.sh [--install] [BUILD_DIR]   (default build/package)
set -euo pipefail
install=0
if [ "${1:-}" = --install ]; then install=1; shift; fi
build=${1:-build/package}
source=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/#define TINTWARDEN_VERSION_STRING "\(.*\)"/\1/p' "$source/include/tintwarden.h")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
runtime="$build/libtintwarden0_${version}_${arch}.deb"
dev="$build/libtintwarden-dev_${version}_${arch}.deb"
command="$build/tintwarden_${version}_${arch}.deb"
python="$build/python3-tintwarden_${version}_${arch}.deb"
for deb in "$runtime" "$dev" "$command" "$python"; do
    [ -f "$deb" ] || fail "missing $deb"
done

field() { dpkg-deb -f "$1" "$2"; }
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }

[ "$(field "$runtime" Package)" = libtintwarden0 ] || fail "runtime package name"
[ "$(field "$dev" Package)" = libtintwarden-dev ] || fail "development package name"
[ "$(field "$command" Package)" = tintwarden ] || fail "command package name"
[ "$(field "$python" Package)" = python3-tintwarden ] || fail "Python package name"
for deb in "$runtime" "$dev" "$command" "$python"; do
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
$(sed 's|.*|./usr/share/man/man3/&.3|' "$build/exported_names.txt")
LIST
)
[ "$(files "$dev")" = "$expected_dev" ] || fail "development contents: $(files "$dev")"
[ "$(files "$command")" = "$(printf '%s\n' ./usr/bin/tintwarden ./usr/share/man/man1/tintwarden.1)" ] \
    || fail "command contents: $(files "$command")"
# Listings are taken whole first: grep -q at the end of a pipe may stop
# reading early and kill dpkg-deb with SIGPIPE, which pipefail reports.
grep -q "libtintwarden.so.0 -> libtintwarden.so.$version" <<<"$(dpkg-deb -c "$runtime")" || fail "SONAME link"
grep -q "libtintwarden.so -> libtintwarden.so.0" <<<"$(dpkg-deb -c "$dev")" || fail "development link"
[ "$(dpkg-deb --fsys-tarfile "$dev" | tar -xO ./usr/share/man/man3/tintwarden_filter_pixels.3)" = ".so man3/tintwarden.3" ] \
    || fail "link pages must point to tintwarden(3)"

# The command's dependencies, one a line: this version of the library, and
# from dpkg-shlibdeps libpng, libjpeg-turbo, libwebp (its demux and mux too),
# zlib, Little CMS and the C and C++ runtimes.
depends=$(field "$command" Depends | tr ',' '\n' | sed 's/^ *//')
[ "$(grep -c '^libtintwarden0\b' <<<"$depends")" = 1 ] && grep -qx "libtintwarden0 (= $version)" <<<"$depends" \
    || fail "tintwarden must depend on libtintwarden0 (= $version) alone: $depends"
for package in 'libpng16-16 (>= ' 'libjpeg62-turbo (>= ' 'libwebp7 (>= ' 'libwebpdemux2 (>= ' 'libwebpmux3 (>= ' 'zlib1g (>= ' 'liblcms2-2 (>= ' 'libc6 (>= ' 'libstdc++6 (>= '; do
    grep -qF "$package" <<<"$depends" || fail "tintwarden lacks a dependency on ${package%% *}: $depends"
done
[ "$(field "$command" Section)" = graphics ] || fail "command section"
# Each package has its own synopsis, and the command's description names
# every command.
synopses=$(for deb in "$runtime" "$dev" "$command" "$python"; do field "$deb" Description | head -1; done)
[ "$(sort -u <<<"$synopses" | wc -l)" = 4 ] || fail "the packages share a synopsis: $synopses"
grep -q 'built using CMake' <<<"$synopses" && fail "CPack's default summary became a synopsis: $synopses"
description=$(field "$command" Description)
for name in color image simulate score check report; do
    grep -qw "$name" <<<"$description" || fail "the command's description does not mention $name"
done
# The command finds the library in /usr by the loader's own search: no
# run-time path, which Debian's policy forbids there.
dpkg-deb --fsys-tarfile "$command" | tar -xO ./usr/bin/tintwarden >"$work/tintwarden"
grep -qE 'RPATH|RUNPATH' <<<"$(readelf -d "$work/tintwarden")" && fail "the packaged command has a run-time path"
cmp -s <(dpkg-deb --fsys-tarfile "$command" | tar -xO ./usr/share/man/man1/tintwarden.1) "$source/man/tintwarden.1" \
    || fail "the packaged tintwarden(1) is not man/tintwarden.1"
# The Python package: the module and its Python files in Debian's place for
# python3, no run-time path, this version of the library, numpy and the
# one CPython the module was built for.
site=./usr/lib/python3/dist-packages/tintwarden
python_files=$(files "$python")
for name in __init__.py __main__.py _colors.py adaptation.py _tintwarden.pyi batch.py py.typed scoring.py; do
    grep -qx "$site/$name" <<<"$python_files" || fail "python3-tintwarden lacks $name"
done
module=$(grep -x "$site/_tintwarden\.cpython-3[0-9]*-.*\.so" <<<"$python_files") || fail "python3-tintwarden lacks the module"
[ "$(wc -l <<<"$python_files")" = 9 ] || fail "python3-tintwarden holds other files: $python_files"
dpkg-deb --fsys-tarfile "$python" | tar -xO "$module" >"$work/module.so"
grep -qE 'RPATH|RUNPATH' <<<"$(readelf -d "$work/module.so")" && fail "the packaged module has a run-time path"
python_depends=$(field "$python" Depends | tr ',' '\n' | sed 's/^ *//')
for package in "libtintwarden0 (= $version)" 'python3-numpy' 'python3 (>= 3.' 'python3 (<< 3.' 'libstdc++6 (>= '; do
    grep -qF "$package" <<<"$python_depends" || fail "python3-tintwarden lacks a dependency on $package: $python_depends"
done
[ "$(field "$python" Section)" = python ] || fail "Python package section"
echo "packages: $(basename "$runtime"), $(basename "$dev"), $(basename "$command") and $(basename "$python") hold what they should"

[ "$install" = 1 ] || exit 0
cleanup() { dpkg -P python3-tintwarden tintwarden libtintwarden-dev libtintwarden0 >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
dpkg -i "$runtime" "$dev" "$command" "$python" >/dev/null
cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/c_host.c" -o "$work/host" -ltintwarden
"$work/host" >/dev/null || fail "host against the installed packages"
cc "$source/tests/c_host.c" -o "$work/host_pc" $(pkg-config --cflags --libs tintwarden)
"$work/host_pc" >/dev/null || fail "pkg-config host against the installed packages"
# Some images tell dpkg to leave out manual pages.
if command -v man >/dev/null && [ -e /usr/share/man/man3/tintwarden.3 ]; then
    man -w tintwarden_filter_pixels >/dev/null || fail "man does not find tintwarden_filter_pixels"
fi

# The command, as a user runs it: from the PATH, with the library found by
# the loader's own search.
[ "$(/usr/bin/tintwarden --version)" = "tintwarden $version" ] || fail "tintwarden --version"
/usr/bin/tintwarden sample "$work/x.png" || fail "tintwarden sample"
/usr/bin/tintwarden image 1 "$work/x.png" "$work/y.png" || fail "tintwarden image"
[ "$(head -c 8 "$work/y.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "tintwarden image wrote no PNG"
cmp -s "$work/x.png" "$work/y.png" && fail "tintwarden image 1 left the sample as it was"
[ "$(/usr/bin/tintwarden color 4 '#ff8000')" = "$(printf '#ff8000\t#008000\tapplied')" ] || fail "tintwarden color"
if command -v man >/dev/null && [ -e /usr/share/man/man1/tintwarden.1 ]; then
    [ "$(man -w tintwarden)" = /usr/share/man/man1/tintwarden.1 ] || fail "man -w tintwarden: $(man -w tintwarden)"
    grep -q '^EXIT STATUS' <<<"$(man -P cat tintwarden 2>/dev/null)" || fail "man tintwarden does not show the page"
fi
# The Python package, as Debian's python3 imports it, from anywhere.
[ "$(cd / && /usr/bin/python3 -c 'import tintwarden; print(tintwarden.recolor(["#ff8000"], 4)[0])')" = '#008000' ] \
    || fail "python3-tintwarden: import tintwarden"
[ "$(cd / && /usr/bin/python3 -m tintwarden --version)" = "tintwarden $version" ] || fail "python3 -m tintwarden --version"
echo "installed with dpkg, built a host with no extra flags, ran it, the command and the Python package, removed the packages"
