#!/usr/bin/env bash
# Instructions per colour under callgrind, for every call kind and filter
# code on a fixed input of 65536 random colours.  Counts are exact and
# repeatable whatever else the machine is doing.
#   bench/count_instructions.sh [BUILD_DIR]    (default build/bench)
set -euo pipefail
build=${1:-build/bench}
program="$build/bench/tintwarden_instructions"
[ -x "$program" ] || { echo "no $program; build the bench preset first" >&2; exit 1; }
colors=65536
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # kind code -> instructions per colour
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=measured_pass \
        --callgrind-out-file="$out/cg" "$program" "$1" "$2" >/dev/null 2>&1
    awk -v n="$colors" '/^summary:/ { printf "%.2f", $2 / n }' "$out/cg"
}

echo "| code | literal | tintwarden_filter | tintwarden_filter_colors |"
echo "|---|---|---|---|"
for code in 0 1 2 3 4 5 6 7 8; do
    echo "| $code | $(count literal "$code") | $(count filter "$code") | $(count filter_colors "$code") |"
done
echo "| baselines | empty call $(count empty 0) | memcpy $(count memcpy 0) | |"
