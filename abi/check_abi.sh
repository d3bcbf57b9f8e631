#!/usr/bin/env bash
# Compares the ABI of the built library with the committed baseline and
# fails on any change but added functions, which are reported and pass.
#   abi/check_abi.sh [--update] [BUILD_DIR]      (default build/package)
# The library must carry debug information, as the package preset builds it.
# After a deliberate change, --update rewrites the baseline: commit it with
# the change, and for an incompatible one raise the SOVERSION first.
set -euo pipefail
update=0
if [ "${1:-}" = --update ]; then update=1; shift; fi
build=${1:-build/package}
here=$(cd "$(dirname "$0")" && pwd)
baseline="$here/libtintwarden.so.0.abi"
headers="$here/../include"
library=$(find "$build/src" -name 'libtintwarden.so.0.*' -type f | head -n 1)
[ -n "$library" ] || { echo "no libtintwarden.so.0.* under $build/src" >&2; exit 1; }

if [ "$update" = 1 ]; then
    abidw --no-corpus-path --no-comp-dir-path --no-show-locs --headers-dir "$headers" --drop-private-types \
        --out-file "$baseline" "$library"
    echo "wrote $baseline"
    exit 0
fi

# Added functions are the one compatible change; abidiff counts any other
# change (a removed function, a changed type or layout) in its status, a bit
# set: 1 error, 2 usage error, 4 change, 8 change known to be incompatible.
set +e
abidiff --no-show-locs --no-added-syms --headers-dir2 "$headers" "$baseline" "$library"
status=$?
set -e
if (( status & 3 )); then
    echo "abidiff could not compare (status $status)" >&2
    exit 1
fi
if (( status & 12 )); then
    echo "incompatible ABI change against $baseline" >&2
    exit 1
fi
if ! abidiff --headers-dir2 "$headers" "$baseline" "$library" >/dev/null; then
    echo "functions added: compatible; record them with abi/check_abi.sh --update"
else
    echo "ABI matches $baseline"
fi
