#!/usr/bin/env bash
# Installs the built library into a temporary prefix and uses it as hosts
# would: a C host built with pkg-config, a CMake project with find_package,
# both again after the prefix has moved, and a project that takes the
# sources with add_subdirectory.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
host="$source/tests/c_host.c"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cd "$work/prefix"
libdir=$(dirname "$(find . -name 'libtintwarden.so.0.*' -type f)")
version=$(sed -n 's/#define TINTWARDEN_VERSION_STRING "\(.*\)"/\1/p' include/tintwarden.h)

for path in "$libdir/libtintwarden.so.$version" include/tintwarden.h "$libdir/pkgconfig/tintwarden.pc" \
    "$libdir/cmake/tintwarden/tintwardenConfig.cmake" "$libdir/cmake/tintwarden/tintwardenConfigVersion.cmake" \
    "$libdir/cmake/tintwarden/tintwardenTargets.cmake" share/man/man3/tintwarden.3; do
    [ -f "$path" ] || fail "not installed: $path"
done
# Every export has a link page to tintwarden(3), and man finds it in the prefix.
while read -r name; do
    [ "$(cat "share/man/man3/$name.3" 2>/dev/null)" = ".so man3/tintwarden.3" ] || fail "no link page for $name"
done < "$build/exported_names.txt"
if command -v man >/dev/null; then
    for name in tintwarden_filter tintwarden_filter_pixels; do
        # man -w follows the link page to tintwarden(3).
        case $(man -M "$PWD/share/man" -w "$name") in "$PWD"/share/man/man3/*) ;; *) fail "man -w $name" ;; esac
        # Taken whole first: grep -q in a pipe may stop reading early and
        # kill man with SIGPIPE, which pipefail reports.
        grep -q "^ *$name()" <<<"$(man -M "$PWD/share/man" -P cat "$name" 2>/dev/null)" \
            || fail "man $name does not show its entry"
    done
fi
# The command, where the build has it, with tintwarden(1), which man finds
# before tintwarden(3).
if [ -e "$build/programs/tintwarden/tintwarden" ]; then
    [ -x bin/tintwarden ] && [ -f share/man/man1/tintwarden.1 ] || fail "the command or tintwarden(1) is not installed"
    # It finds the library by itself, here and once the prefix has moved.
    [ "$(env -u LD_LIBRARY_PATH bin/tintwarden --version)" = "tintwarden $version" ] \
        || fail "the installed command does not start: $(env -u LD_LIBRARY_PATH bin/tintwarden --version 2>&1)"
    if command -v man >/dev/null; then
        [ "$(man -M "$PWD/share/man" -w tintwarden)" = "$PWD/share/man/man1/tintwarden.1" ] || fail "man -w tintwarden"
    fi
fi
# The Python package, where the build has it: it imports from the prefix
# with the interpreter it was built for, and finds the library by itself.
if compgen -G "$build/python/tintwarden/_tintwarden*.so" >/dev/null; then
    python=$(sed -n 's/^Python_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
    package=$(find "$PWD" -path '*/tintwarden/__init__.py')
    [ -n "$package" ] || fail "the Python package is not installed"
    recolored=$(cd "$work" && env -u LD_LIBRARY_PATH PYTHONPATH="$(dirname "$(dirname "$package")")" \
        "$python" -c 'import tintwarden; print(tintwarden.recolor(["#ff8000"], 4)[0])' 2>&1) || true
    [ "$recolored" = "#008000" ] || fail "the installed Python package does not work: $recolored"
fi
# The link chain: development link -> SONAME link -> real file.
[ "$(readlink "$libdir/libtintwarden.so")" = libtintwarden.so.0 ] || fail "libtintwarden.so does not link to libtintwarden.so.0"
[ "$(readlink "$libdir/libtintwarden.so.0")" = "libtintwarden.so.$version" ] || fail "libtintwarden.so.0 does not link to the real file"
readelf -d "$libdir/libtintwarden.so.$version" | grep -q 'Library soname: \[libtintwarden.so.0\]' || fail "SONAME"
echo "installed: $(cd "$libdir" && ls libtintwarden.so*)"

build_consumers() {  # prefix label
    local prefix=$1 label=$2 lib
    lib=$(dirname "$(find "$prefix" -name 'libtintwarden.so.0.*' -type f)")
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$host" -o "$work/pkg_host" \
        $(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs tintwarden) -Wl,-rpath,"$lib"
    "$work/pkg_host" >/dev/null || fail "pkg-config host ($label)"
    cmake -S "$source/tests/consumer" -B "$work/consumer_$label" -DCMAKE_PREFIX_PATH="$prefix" \
        -DHOST_SOURCE="$host" >/dev/null
    cmake --build "$work/consumer_$label" >/dev/null
    "$work/consumer_$label/consumer" >/dev/null || fail "find_package host ($label)"
    echo "pkg-config and find_package hosts built and passed ($label prefix)"
}

build_consumers "$work/prefix" installed
cd "$work"
mv prefix moved
build_consumers "$work/moved" moved
if [ -e moved/bin/tintwarden ]; then
    [ "$(env -u LD_LIBRARY_PATH moved/bin/tintwarden --version)" = "tintwarden $version" ] \
        || fail "the installed command does not start once the prefix has moved"
    echo "the installed command starts from its prefix, moved or not"
fi

# SameMajorVersion: asking for another major version must fail.
mkdir -p "$work/major"
cat > "$work/major/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(major NONE)
find_package(tintwarden 1 REQUIRED)
CMAKE
if cmake -S "$work/major" -B "$work/major/build" -DCMAKE_PREFIX_PATH="$work/moved" >/dev/null 2>&1; then
    fail "find_package(tintwarden 1) accepted version $version"
fi

cmake -S "$source/tests/subproject" -B "$work/subproject" -DTINTWARDEN_SOURCE_DIR="$source" \
    -DHOST_SOURCE="$host" >/dev/null
cmake --build "$work/subproject" >/dev/null
"$work/subproject/host" >/dev/null || fail "add_subdirectory host"
if cmake --install "$work/subproject" --prefix "$work/sub_prefix" >/dev/null 2>&1 && [ -e "$work/sub_prefix" ]; then
    fail "add_subdirectory users got install rules"
fi
echo "add_subdirectory host built the library alone and passed"
