#!/usr/bin/env bash
# The tintwarden command on photo-like JPEG and WebP files: a 4K JPEG
# recoloured to JPEG at the same quality beside vips recomb and
# ImageMagick's -color-matrix (the same recombination as filter 7), a 4K
# lossless and a 4K lossy WebP to WebP beside vips recomb, the files'
# sizes, and peak memory on a 120-megapixel JPEG.  Timed runs alternate
# within one round and the best of the rounds counts.
#   bench/formats_bench.sh [BUILD_DIR]    (default build/release)
#   ROUNDS=5 bench/formats_bench.sh
set -euo pipefail
export LC_ALL=C
build=${1:-build/release}
tw="$build/programs/tintwarden/tintwarden"
[ -x "$tw" ] || { echo "no $tw; build it first: cmake --preset release && cmake --build $build" >&2; exit 1; }
tw=$(realpath "$tw")
rounds=${ROUNDS:-5}

# shellcheck source=bench/photo.sh
source "$(dirname "$0")/photo.sh"
need /usr/bin/convert imagemagick
magick=/usr/bin/convert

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
megabytes() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.2f", s / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
peak_mb() {  # command...: the peak resident memory of a run, in MB
    /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1
    awk '{ printf "%.1f", $1 / 1024 }' "$tmp/rss"
}

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), $(uname -r)"
echo "load before: $(uptime | sed 's/.*load average: //')"
echo "tintwarden: $tw ($($tw --version | head -1)); $(vips --version); $($magick -version | head -1)"

width=3840 height=2160
make_photo "$tmp/photo.png" $width $height
photo="$tmp/photo.jpg"
quality=90
# Baseline, 4:2:0, Huffman tables optimised: as each tool writes.
vips jpegsave "$tmp/photo.png" "$photo" --Q $quality --optimize-coding
printf '3 3 1 0\n0 0 1\n1 0 0\n0 1 0\n' >"$tmp/shift.mat"  # (r, g, b) to (b, r, g), as filter 7
echo "photo: ${width}x$height JPEG, quality $quality, 4:2:0, $(megabytes "$photo") MB"

# The same photo as WebP files, as vips writes them (effort 4).
vips webpsave "$tmp/photo.png" "$tmp/photo_lossless.webp" --lossless
vips webpsave "$tmp/photo.png" "$tmp/photo_lossy.webp" --Q $quality
echo "photo: lossless WebP $(megabytes "$tmp/photo_lossless.webp") MB, lossy WebP (Q $quality) $(megabytes "$tmp/photo_lossy.webp") MB"

out="$tmp/out"
mkdir -p "$out"
keys=(tw7 tw1 vips magick)
webp_keys=(tw7_lossless vips_lossless tw7_lossy vips_lossy)
declare -A label=(
    [tw7]="tintwarden image 7 --quality $quality"
    [tw1]="tintwarden image 1 --quality $quality"
    [vips]="vips recomb, Q=$quality, optimize_coding"
    [magick]="ImageMagick -color-matrix, -quality $quality"
    [tw7_lossless]="tintwarden image 7, lossless WebP"
    [vips_lossless]="vips recomb, lossless WebP"
    [tw7_lossy]="tintwarden image 7 --quality $quality, lossy WebP"
    [vips_lossy]="vips recomb, Q=$quality, lossy WebP"
)
for round in $(seq "$rounds"); do
    echo "round $round/$rounds"
    timed tw7 "$tw" image 7 "$photo" "$out/tw7.jpg" --quality $quality
    timed tw1 "$tw" image 1 "$photo" "$out/tw1.jpg" --quality $quality
    timed vips vips recomb "$photo" "$out/vips.jpg[Q=$quality,optimize_coding]" "$tmp/shift.mat"
    timed magick "$magick" "$photo" -color-matrix '0 0 1 1 0 0 0 1 0' -quality $quality "$out/magick.jpg"
    timed tw7_lossless "$tw" image 7 "$tmp/photo_lossless.webp" "$out/tw7_lossless.webp"
    timed vips_lossless vips recomb "$tmp/photo_lossless.webp" "$out/vips_lossless.webp[lossless]" "$tmp/shift.mat"
    timed tw7_lossy "$tw" image 7 "$tmp/photo_lossy.webp" "$out/tw7_lossy.webp" --quality $quality
    timed vips_lossy vips recomb "$tmp/photo_lossy.webp" "$out/vips_lossy.webp[Q=$quality]" "$tmp/shift.mat"
done

# Peak memory on 12000x10000 (the photo tiled), baseline JPEG.
big="$tmp/big.jpg"
vips embed "$tmp/photo.png" "$tmp/big.v" 0 0 12000 10000 --extend repeat
vips jpegsave "$tmp/big.v" "$big" --Q $quality --optimize-coding
rm "$tmp/big.v"
big_rss=$(peak_mb "$tw" image 1 "$big" "$out/big.jpg")
big_rss_png=$(peak_mb "$tw" image 1 "$big" "$out/big.png")
big_vips_rss=$(peak_mb vips recomb "$big" "$out/big_vips.jpg[Q=$quality,optimize_coding]" "$tmp/shift.mat")
echo "load after: $(uptime | sed 's/.*load average: //')"

echo
echo "${width}x$height photo-like JPEG ($(megabytes "$photo") MB), JPEG to JPEG at quality $quality, best of $rounds:"
echo
echo "| command | best s | megapixels/s | spread | output MB |"
echo "|---|---|---|---|---|"
for key in "${keys[@]}"; do
    echo "| ${label[$key]} | $(best "$key") | $(ratio $((width * height)) "$(best "$key")e6") | $(spread "$key") | $(megabytes "$out/$key.jpg") |"
done
echo
echo "${width}x$height photo-like WebP, WebP to WebP, best of $rounds:"
echo
echo "| command | best s | megapixels/s | spread | output MB |"
echo "|---|---|---|---|---|"
for key in "${webp_keys[@]}"; do
    echo "| ${label[$key]} | $(best "$key") | $(ratio $((width * height)) "$(best "$key")e6") | $(spread "$key") | $(megabytes "$out/$key.webp") |"
done
echo
echo "| measure | result | target |"
echo "|---|---|---|"
echo "| image 7 over vips recomb, wall | $(ratio "$(best tw7)" "$(best vips)") | <= 1 |"
echo "| image 7 over ImageMagick, wall | $(ratio "$(best tw7)" "$(best magick)") | <= 1 |"
echo "| image 7 over vips recomb, file size | $(ratio "$(stat -c %s "$out/tw7.jpg")" "$(stat -c %s "$out/vips.jpg")") | 0.97 to 1.03 |"
echo "| image 7 over ImageMagick, file size | $(ratio "$(stat -c %s "$out/tw7.jpg")" "$(stat -c %s "$out/magick.jpg")") | 0.97 to 1.03 |"
echo "| lossless WebP, image 7 over vips recomb, wall | $(ratio "$(best tw7_lossless)" "$(best vips_lossless)") | <= 1 |"
echo "| lossy WebP, image 7 over vips recomb, wall | $(ratio "$(best tw7_lossy)" "$(best vips_lossy)") | <= 1 |"
echo "| 12000x10000 JPEG to JPEG, peak RSS | $big_rss MB (vips $big_vips_rss MB) | <= 32 MB |"
echo "| 12000x10000 JPEG to PNG, peak RSS | $big_rss_png MB | |"
