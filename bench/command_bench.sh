#!/usr/bin/env bash
# The tintwarden command on photo-like PNGs: wall time beside libvips, the
# filter's share of a run, throughput with -j, and peak memory on a
# 120-megapixel image.  Timed runs alternate within one round and the best
# of the rounds counts; the spread column shows how noisy the machine was.
# With OLD set to another build's tintwarden (main's, say), that binary
# runs beside this one and the table gives the ratios.
#   bench/command_bench.sh [BUILD_DIR]    (default build/release)
#   ROUNDS=5 JOB_ROUNDS=3 OLD=/path/to/tintwarden bench/command_bench.sh
set -euo pipefail
export LC_ALL=C
build=${1:-build/release}
tw="$build/programs/tintwarden/tintwarden"
[ -x "$tw" ] || { echo "no $tw; build it first: cmake --preset release && cmake --build $build" >&2; exit 1; }
tw=$(realpath "$tw")
old=${OLD:+$(realpath "$OLD")}
rounds=${ROUNDS:-5}
job_rounds=${JOB_ROUNDS:-3}

# shellcheck source=bench/photo.sh
source "$(dirname "$0")/photo.sh"
need valgrind valgrind

timed() {  # key command...: the wall seconds of one run, kept under key
    local start=$EPOCHREALTIME
    "${@:2}" >/dev/null 2>&1 || { echo "failed: ${*:2}" >&2; exit 1; }
    awk -v k="$1" -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%s %.3f\n", k, b - a }' >>"$tmp/times"
}
best() { awk -v k="$1" '$1 == k && (b == "" || $2 < b) { b = $2 } END { print b }' "$tmp/times"; }
spread() {  # worst over best, as a percentage
    awk -v k="$1" '$1 == k { if (b == "" || $2 < b) b = $2; if ($2 > w) w = $2 }
                   END { printf "%.0f%%", 100 * (w - b) / b }' "$tmp/times"
}
megabytes() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", s / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -r)"
echo "load before: $(uptime | sed 's/.*load average: //')"
echo "tintwarden: $tw ($($tw --version | head -1)); $(vips --version)"
[ -z "$old" ] || echo "old tintwarden: $old"

photo="$tmp/photo.png"
width=3840 height=2160
make_photo "$photo" $width $height
mkdir -p "$tmp/many" "$tmp/many_out" "$tmp/out"
for i in $(seq 0 31); do  # distinct 1920x1080 views of the photo
    vips crop "$photo" "$tmp/many/view$i.png" $(((i % 8) * 240)) $(((i / 8) * 360)) 1920 1080
done
printf '3 3 1 0\n0 0 1\n1 0 0\n0 1 0\n' >"$tmp/shift.mat"  # (r, g, b) to (b, r, g), as filter 7
echo "photo: ${width}x$height RGB8, $(megabytes "$photo") MB"

# 1. The single photo, PNG to PNG at the default level, side by side.
out="$tmp/out"
keys=(tw1 tw7 tw0 vips vips_all vips2_all tw1_l1 tw1_l9 tw1_l0 vips0 tw1_t1 tw1_t2)
declare -A label=(
    [tw1]="tintwarden image 1"
    [tw7]="tintwarden image 7"
    [tw0]="tintwarden image 0 (no filter)"
    [vips]="vips recomb (vips default: level 6, no row filters)"
    [vips_all]="vips recomb, filter=all (libpng's default filters)"
    [vips2_all]="vips recomb, level 2, filter=all"
    [tw1_l1]="tintwarden image 1 --level 1"
    [tw1_l9]="tintwarden image 1 --level 9"
    [tw1_l0]="tintwarden image 1 --level 0"
    [vips0]="vips recomb, level 0"
    [tw1_t1]="tintwarden image 1 --threads 1"
    [tw1_t2]="tintwarden image 1 --threads 2"
    [old1]="old tintwarden image 1"
    [old1_l0]="old tintwarden image 1 --level 0"
)
[ -z "$old" ] || keys+=(old1 old1_l0)
for round in $(seq "$rounds"); do
    echo "round $round/$rounds"
    timed tw1 "$tw" image 1 "$photo" "$out/tw1.png"
    timed tw7 "$tw" image 7 "$photo" "$out/tw7.png"
    timed tw0 "$tw" image 0 "$photo" "$out/tw0.png"
    timed vips vips recomb "$photo" "$out/vips.png" "$tmp/shift.mat"
    timed vips_all vips recomb "$photo" "$out/vips_all.png[filter=all]" "$tmp/shift.mat"
    timed vips2_all vips recomb "$photo" "$out/vips2_all.png[compression=2,filter=all]" "$tmp/shift.mat"
    timed tw1_l1 "$tw" image 1 "$photo" "$out/tw1_l1.png" --level 1
    timed tw1_l9 "$tw" image 1 "$photo" "$out/tw1_l9.png" --level 9
    timed tw1_l0 "$tw" image 1 "$photo" "$out/tw1_l0.png" --level 0
    timed vips0 vips recomb "$photo" "$out/vips0.png[compression=0]" "$tmp/shift.mat"
    timed tw1_t1 "$tw" image 1 "$photo" "$out/tw1_t1.png" --threads 1
    timed tw1_t2 "$tw" image 1 "$photo" "$out/tw1_t2.png" --threads 2
    if [ -n "$old" ]; then
        timed old1 "$old" image 1 "$photo" "$out/old1.png"
        timed old1_l0 "$old" image 1 "$photo" "$out/old1_l0.png" --level 0
    fi
done
same=no
cmp -s "$out/tw7.png" "$out/vips_all.png" && same=yes

# 2. The filter's share of a run, in instructions, on one 1920x1080 view.
share() {  # code: "filter% read% write%" of the run's instructions, to $tmp/share
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg" \
        "$tw" image "$1" "$tmp/many/view0.png" "$out/cg.png" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --threshold=100 "$tmp/cg" | awk '
        function pct(line) { match(line, /\( *[0-9.]+%\)/); s = substr(line, RSTART, RLENGTH)
                             gsub(/[( %)]/, "", s); return s }
        index($0, "???:tintwarden_filter_pixels [") { f = pct($0) }
        index($0, "???:png_read_row [") { r = pct($0) }
        index($0, "BandDeflater::deflate_band(") { w = pct($0) }
        END { print f, r, w }' >"$tmp/share"
}
share 1 && read -r share1 read1 write1 <"$tmp/share"
share 7 && read -r share7 _ _ <"$tmp/share"

# 3. 32 files with -j, best of job_rounds.
for round in $(seq "$job_rounds"); do
    echo "-j round $round/$job_rounds"
    for jobs in 1 2 4 8; do
        # One thread a file, as many threads as jobs: how files scale.
        timed "j$jobs" "$tw" image 1 -o "$tmp/many_out" "$tmp/many"/*.png -j "$jobs" --threads "$jobs"
    done
    timed jall "$tw" image 1 -o "$tmp/many_out" "$tmp/many"/*.png
    if [ -n "$old" ]; then
        timed old_j8 "$old" image 1 -o "$tmp/many_out" "$tmp/many"/*.png -j 8
        timed old_jall "$old" image 1 -o "$tmp/many_out" "$tmp/many"/*.png
    fi
done

# 4. Peak memory on 12000x10000, non-interlaced, under ulimit -v 64 MB.
big="$tmp/big.png"
vips embed "$photo" "$big" 0 0 12000 10000 --extend repeat  # the photo tiled
echo "big: 12000x10000 RGB8, $(megabytes "$big") MB"
limit_mb=64
big_ok=yes
(ulimit -v $((limit_mb * 1024)); "$tw" image 1 "$big" "$out/big.png") 2>/dev/null || big_ok=no
rss_of() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }
wall_of() {  # the elapsed time of /usr/bin/time -v, in seconds
    awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$1"
}
/usr/bin/time -v -o "$tmp/rss" "$tw" image 1 "$big" "$out/big.png"
rss_mb=$(rss_of "$tmp/rss")
big_wall=$(wall_of "$tmp/rss")
/usr/bin/time -v -o "$tmp/vips_rss" vips recomb "$big" "$out/big_vips.png[compression=2,filter=all]" "$tmp/shift.mat"
big_vips_rss=$(rss_of "$tmp/vips_rss")
big_vips_wall=$(wall_of "$tmp/vips_rss")
least_mb=none
for mb in 4 6 8 10 12 16 24 32 48 64; do
    if (ulimit -v $((mb * 1024)); "$tw" image 1 "$big" "$out/big.png" --level 1) 2>/dev/null; then
        least_mb=$mb
        break
    fi
done
# Each worker thread reserves address space, which ulimit -v counts: its
# stack, and glibc's malloc arena of its own (64 MB, 128 MB while made).
# Failed runs of 3 with -j 8 under a few limits, with arenas as they are
# and with one shared arena.
under_limits() {  # MALLOC_ARENA_MAX value or "" -> "64 MB: n/3, ..."
    local mb failed row=""
    for mb in 64 128 256 512; do
        failed=0
        for _ in 1 2 3; do
            (ulimit -v $((mb * 1024)); [ -z "$1" ] || export MALLOC_ARENA_MAX=$1
             "$tw" image 1 -o "$tmp/many_out" "$tmp/many"/*.png -j 8 --level 1) 2>/dev/null || failed=$((failed + 1))
        done
        row+="${row:+, }$mb MB: $failed/3"
    done
    echo "$row"
}
jobs_limited=$(under_limits "")
jobs_limited_arena=$(under_limits 1)
echo "load after: $(uptime | sed 's/.*load average: //')"

echo
echo "${width}x$height photo-like RGB8 PNG ($(megabytes "$photo") MB), PNG to PNG, best of $rounds:"
echo
echo "| command | best s | megapixels/s | spread | output MB |"
echo "|---|---|---|---|---|"
for key in "${keys[@]}"; do
    echo "| ${label[$key]} | $(best "$key") | $(ratio $((width * height)) "$(best "$key")e6") | $(spread "$key") | $(megabytes "$out/$key.png") |"
done
echo
echo "image 7 output byte-identical to vips recomb with filter=all: $same"
echo
echo "| measure | result | target |"
echo "|---|---|---|"
echo "| filter share, image 1, 1920x1080 (callgrind, inclusive) | $share1% (read_row $read1%, band deflate $write1%) | <= 1% |"
echo "| filter share, image 7, 1920x1080 | $share7% | <= 1% |"
# image 7 is the same recombination as vips's matrix.
size_ratio=$(awk -v a="$(stat -c %s "$out/tw7.png")" -v b="$(stat -c %s "$out/vips2_all.png")" 'BEGIN { printf "%.3f", a / b }')
echo "| image 7 over vips level 2 filter=all, wall | $(ratio "$(best tw7)" "$(best vips2_all)") | <= 0.5 |"
echo "| image 7 over vips level 2 filter=all, file size | $size_ratio | <= 1.03 |"
echo "| --level 0 over vips level 0, wall | $(ratio "$(best tw1_l0)" "$(best vips0)") | <= 1 |"
if [ -n "$old" ]; then
    echo "| image 1 over the old binary, wall | $(ratio "$(best tw1)" "$(best old1)") | |"
    echo "| --threads 1 over the old binary, wall | $(ratio "$(best tw1_t1)" "$(best old1)") | <= 1 |"
    echo "| --threads 2 over the old binary, wall | $(ratio "$(best tw1_t2)" "$(best old1)") | <= 1 |"
    echo "| --level 0 over the old binary, wall | $(ratio "$(best tw1_l0)" "$(best old1_l0)") | |"
    echo "| 32 files -j 8 over the old binary | $(best j8) s / $(best old_j8) s = $(ratio "$(best j8)" "$(best old_j8)") | <= 1 |"
    echo "| 32 files, default -j, over the old binary | $(best jall) s / $(best old_jall) s = $(ratio "$(best jall)" "$(best old_jall)") | <= 1 |"
fi
for jobs in 1 2 4 8; do
    speedup=$(ratio "$(best j1)" "$(best "j$jobs")")
    echo "| 32 x 1920x1080, -j $jobs --threads $jobs, best of $job_rounds | $(best "j$jobs") s, spread $(spread "j$jobs"), x$speedup = $(ratio "$speedup" "$jobs") x jobs | >= 0.7 x jobs |"
done
echo "| 12000x10000 peak RSS (/usr/bin/time -v) | $rss_mb MB (vips $big_vips_rss MB) | <= 64 MB |"
echo "| 12000x10000 wall, over vips level 2 filter=all | $big_wall s / $big_vips_wall s = $(ratio "$big_wall" "$big_vips_wall") | <= 0.5 |"
echo "| 12000x10000 under ulimit -v $limit_mb MB | $big_ok | |"
echo "| smallest ulimit -v that runs 12000x10000 (of 4..64 MB) | $least_mb MB | |"
echo "| 32 files -j 8 under ulimit -v, failed runs | $jobs_limited | |"
echo "| the same with MALLOC_ARENA_MAX=1 | $jobs_limited_arena | |"
