#!/usr/bin/env bash
# Installs what building and testing tintwarden needs and this machine
# lacks: the compiler, CMake and Ninja, libpng, libjpeg-turbo, libwebp and Little CMS
# for the command, GoogleTest for the tests, groff for the manual page checks,
# webcolors as a second source of the CSS colour names, pybind11, numpy,
# pytest, dask and distributed (with Pillow and matplotlib for the tests,
# colorspacious for the benchmark) for the Python package, and Chromium,
# Node.js and the npm packages of tests/browser for the report page's test in
# a browser.  Does nothing when everything is there; otherwise runs apt-get,
# through sudo unless root, and npm ci.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
need() {  # package, then a command or file whose absence means it is missing
    case $2 in
        /*) [ -e "$2" ] || missing+=("$1") ;;
        *) command -v "$2" >/dev/null || missing+=("$1") ;;
    esac
}
need cmake cmake
need ninja-build ninja
need g++ g++
need make make
need pkg-config pkg-config
need libpng-dev /usr/include/png.h
need libjpeg62-turbo-dev /usr/include/jpeglib.h
need libwebp-dev /usr/include/webp/decode.h
need liblcms2-dev /usr/include/lcms2.h
need libgtest-dev /usr/include/gtest/gtest.h
need groff groff
need pybind11-dev /usr/include/pybind11/pybind11.h
for module in numpy pytest dask distributed PIL matplotlib colorspacious; do
    /usr/bin/python3 -c "import $module" 2>/dev/null || case $module in
        PIL) missing+=(python3-pil) ;;
        *) missing+=("python3-$module") ;;
    esac
done
/usr/bin/python3 -c "import pybind11" 2>/dev/null || missing+=(python3-pybind11)
need python3-webcolors /usr/lib/python3/dist-packages/webcolors.py
need chromium chromium
need nodejs node
need npm npm

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    as_root=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null || { echo "setup: run as root, or install: ${missing[*]}" >&2; exit 1; }
        as_root=(sudo)
    fi
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# playwright-core, at the version package-lock.json pins, drives the
# installed Chromium; it downloads no browser of its own.  The pin runs on
# Debian 12's Node.js 18.  A copy of another version is replaced.
installed=$(node -p 'require("./tests/browser/node_modules/playwright-core/package.json").version' 2>/dev/null || true)
pinned=$(node -p 'require("./tests/browser/package-lock.json").packages["node_modules/playwright-core"].version')
if [ "$installed" != "$pinned" ]; then
    echo "setup: npm ci in tests/browser (playwright-core $pinned)" >&2
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
fi
