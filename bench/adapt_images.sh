#!/usr/bin/env bash
# What tintwarden adapt does for real photos and charts: for each image and
# viewer, the weight of its significant colours' confused (1) and weak (1/2)
# pairs before, as score finds it after the adaptation (score's gain for
# adapt) and when the adapted image is scored again from scratch, the mean
# move, and adapt's time beside image's.  The photos are scikit-image's
# sample photos (from Debian's python3-skimage, unpacked, not installed);
# the charts are drawn by bench/adapt_charts.py with matplotlib.
#   bench/adapt_images.sh [BUILD_DIR]    (default build/release)
set -euo pipefail
export LC_ALL=C
build=${1:-build/release}
tw="$build/programs/tintwarden/tintwarden"
[ -x "$tw" ] || { echo "no $tw; build it first: cmake --preset release && cmake --build $build" >&2; exit 1; }
tw=$(realpath "$tw")
bench=$(realpath "$(dirname "$0")")

# shellcheck source=bench/photo.sh
source "$bench/photo.sh"
need /usr/bin/python3 python3
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need /usr/share/doc/python3-matplotlib python3-matplotlib

(cd "$tmp" && apt-get download -q python3-skimage >/dev/null 2>&1 && dpkg -x python3-skimage_*.deb skimage)
data="$tmp/skimage/usr/lib/python3/dist-packages/skimage/data"
mkdir -p "$tmp/in" "$tmp/out"
for photo in astronaut chelsea coffee motorcycle_left ihc; do
    cp "$data/$photo.png" "$tmp/in/"
done
cp "$data/rocket.jpg" "$data/retina.jpg" "$tmp/in/"
/usr/bin/python3 "$bench/adapt_charts.py" "$tmp/in"

weight() {  # score.json viewer: confused + weak / 2 for that viewer
    /usr/bin/python3 -c 'import json, sys
v = json.load(open(sys.argv[1]))["viewers"][sys.argv[2]]
print(v["confused_pairs"] + v["weak_pairs"] / 2)' "$1" "$2"
}
field() {  # score.json viewer key: the adaptation's key for that viewer
    /usr/bin/python3 -c 'import json, sys
v = json.load(open(sys.argv[1]))["adaptation"]["viewers"][sys.argv[2]][sys.argv[3]]
print("-" if v is None else v)' "$1" "$2" "$3"
}
seconds() { local start=$EPOCHREALTIME; "$@" >/dev/null; awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }

echo "machine: $(nproc) CPUs; tintwarden: $tw ($($tw --version | head -1))"
echo
echo "| image | size | viewer | weight before | after | fall | scored again | mean move ΔE00 | adapt s | image 7 s |"
echo "|---|---|---|---|---|---|---|---|---|---|"
total_before=0 total_after=0 total_again=0
for file in "$tmp"/in/*; do
    name=$(basename "$file")
    "$tw" score "$file" --json >"$tmp/before.json"
    size=$(/usr/bin/python3 -c 'import sys; from PIL import Image; print("%dx%d" % Image.open(sys.argv[1]).size)' "$file")
    image_s=$(seconds "$tw" image 7 "$file" "$tmp/out/image_$name")
    for viewer in protan deutan tritan; do
        before=$(weight "$tmp/before.json" $viewer)
        awk -v b="$before" 'BEGIN { exit !(b > 0) }' || { echo "| $name | $size | $viewer | 0 | | | | | | $image_s |"; continue; }
        adapt_s=$(seconds "$tw" adapt $viewer "$file" "$tmp/out/$viewer-$name")
        gain=$(field "$tmp/before.json" $viewer gain)
        cost=$(field "$tmp/before.json" $viewer cost)
        "$tw" score "$tmp/out/$viewer-$name" --json >"$tmp/after.json"
        again=$(weight "$tmp/after.json" $viewer)
        after=$(awk -v b="$before" -v g="$gain" 'BEGIN { printf "%.2f", b * (1 - g) }')
        fall=$(awk -v b="$before" -v a="$after" 'BEGIN { printf "%.0f%%", 100 * (b - a) / b }')
        total_before=$(awk -v t="$total_before" -v b="$before" 'BEGIN { print t + b }')
        total_after=$(awk -v t="$total_after" -v a="$after" 'BEGIN { print t + a }')
        total_again=$(awk -v t="$total_again" -v a="$again" 'BEGIN { print t + a }')
        printf '| %s | %s | %s | %s | %s | %s | %s | %.2f | %s | %s |\n' "$name" "$size" $viewer "$before" \
            "$after" "$fall" "$again" "$cost" "$adapt_s" "$image_s"
    done
done

# A 4K RGBA8 photo-like PNG: adapt beside image, best of three rounds each.
width=3840 height=2160
make_photo "$tmp/photo.png" $width $height
vips bandjoin_const "$tmp/photo.png" "$tmp/photo_rgba.png" 255
best_image=9999 best_adapt=9999
for round in 1 2 3; do
    t=$(seconds "$tw" image 7 "$tmp/photo_rgba.png" "$tmp/out/photo_image.png")
    best_image=$(awk -v a="$best_image" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
    t=$(seconds "$tw" adapt deutan "$tmp/photo_rgba.png" "$tmp/out/photo_adapt.png")
    best_adapt=$(awk -v a="$best_adapt" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
done
"$tw" score "$tmp/photo_rgba.png" --json >"$tmp/photo.json"
colors=$(/usr/bin/python3 -c 'import json, sys; print(",".join(c["color"] for c in json.load(open(sys.argv[1]))["colors"]))' "$tmp/photo.json")
map_s=$(seconds "$tw" adapt deutan --colors "$colors")
echo
echo "${width}x$height RGBA8 photo-like PNG: image 7 ${best_image} s, adapt deutan ${best_adapt} s: $(awk -v a="$best_adapt" -v b="$best_image" 'BEGIN { printf "%.2f", a / b }') x (target: 1.5); its map alone (--colors, $(tr , '\n' <<<"$colors" | wc -l) colours) ${map_s} s"
echo
awk -v b="$total_before" -v a="$total_after" -v r="$total_again" 'BEGIN {
    printf "all images: weight %.1f before, %.1f after: %.0f%% less (target: 90%%); %.1f when the adapted images are scored again\n", b, a, 100 * (b - a) / b, r }'
