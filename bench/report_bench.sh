#!/usr/bin/env bash
# tintwarden score and report on a 24-megapixel photo-like PNG: wall time,
# where it goes (TINTWARDEN_TIMING's split: decoding, the palette, the
# reduced picture, scoring, the report's pictures, the page), peak memory
# and the page's size.  Runs alternate within a round and the best of the
# rounds counts.
#   bench/report_bench.sh [BUILD_DIR]    (default build/release)
#   ROUNDS=5 WIDTH=6000 HEIGHT=4000 bench/report_bench.sh
set -euo pipefail
export LC_ALL=C
build=${1:-build/release}
tw="$build/programs/tintwarden/tintwarden"
[ -x "$tw" ] || { echo "no $tw; build it first: cmake --preset release && cmake --build $build" >&2; exit 1; }
tw=$(realpath "$tw")
rounds=${ROUNDS:-5}
width=${WIDTH:-6000}
height=${HEIGHT:-4000}

# shellcheck source=bench/photo.sh
source "$(dirname "$0")/photo.sh"

# One timed run: its wall seconds and its timing line kept under key.
timed() {  # key command...
    local start=$EPOCHREALTIME
    TINTWARDEN_TIMING=1 "${@:2}" >/dev/null 2>"$tmp/err" || { cat "$tmp/err" >&2; echo "failed: ${*:2}" >&2; exit 1; }
    local seconds
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    echo "$1 $seconds $(sed -n 's/^tintwarden: timing: //p' "$tmp/err")" >>"$tmp/times"
}
best_line() { awk -v k="$1" '$1 == k && (b == "" || $2 < b) { b = $2; line = $0 } END { print line }' "$tmp/times"; }
spread() {  # worst over best, as a percentage
    awk -v k="$1" '$1 == k { if (b == "" || $2 < b) b = $2; if ($2 > w) w = $2 }
                   END { printf "%.0f%%", 100 * (w - b) / b }' "$tmp/times"
}
peak_mb() {  # command...: the peak resident memory of a run, in MB
    /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1
    awk '{ printf "%.0f", $1 / 1024 }' "$tmp/rss"
}
megabytes() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", s / 1048576 }'; }

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -r)"
echo "load before: $(uptime | sed 's/.*load average: //')"
echo "tintwarden: $tw ($($tw --version | head -1)); $(vips --version)"

photo="$tmp/photo.png"
make_photo "$photo" "$width" "$height"
echo "photo: ${width}x$height RGB8, $(megabytes "$photo") MB"

keys=(score score_json report sample)
declare -A label=(
    [score]="score photo.png"
    [score_json]="score --json photo.png"
    [report]="report photo.png"
    [sample]="report (the 512 x 512 sample)"
)
for round in $(seq "$rounds"); do
    echo "round $round/$rounds"
    timed score "$tw" score "$photo"
    timed score_json "$tw" score --json "$photo"
    timed report "$tw" report "$photo" -o "$tmp/photo.html"
    timed sample "$tw" report -o "$tmp/sample.html"
done

echo
printf '%-32s %8s %7s %8s\n' run "best s" spread "peak MB"
for key in "${keys[@]}"; do
    case $key in
        score) rss=$(peak_mb "$tw" score "$photo") ;;
        score_json) rss=$(peak_mb "$tw" score --json "$photo") ;;
        report) rss=$(peak_mb "$tw" report "$photo" -o "$tmp/photo.html") ;;
        sample) rss=$(peak_mb "$tw" report -o "$tmp/sample.html") ;;
    esac
    printf '%-32s %8s %7s %8s\n' "${label[$key]}" "$(best_line "$key" | awk '{ print $2 }')" "$(spread "$key")" "$rss"
done
echo
echo "where the time of the best run went (seconds):"
for key in "${keys[@]}"; do
    echo "  ${label[$key]}: $(best_line "$key" | cut -d' ' -f3-)"
done
echo
echo "pages: photo $(megabytes "$tmp/photo.html") MB, sample $(megabytes "$tmp/sample.html") MB"
