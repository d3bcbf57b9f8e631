#!/usr/bin/env bash
# Installs the Debian packages that building and testing tintwarden needs and
# that this machine lacks: the compiler and CMake, libpng and Little CMS for
# the command, GoogleTest for the tests, groff for the manual page checks.
# Does nothing when everything is there; otherwise runs apt-get, through sudo
# unless root.
set -euo pipefail

missing=()
need() {  # package, then a command or file whose absence means it is missing
    case $2 in
        /*) [ -e "$2" ] || missing+=("$1") ;;
        *) command -v "$2" >/dev/null || missing+=("$1") ;;
    esac
}
need cmake cmake
need g++ g++
need make make
need pkg-config pkg-config
need libpng-dev /usr/include/png.h
need liblcms2-dev /usr/include/lcms2.h
need libgtest-dev /usr/include/gtest/gtest.h
need groff groff

[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}" >&2
as_root=()
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "setup: run as root, or install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
