# shellcheck shell=bash
# Sourced by the command's benchmarks: need (installs a missing Debian
# package as root), a temporary folder $tmp removed on exit, and make_photo.
updated=no
need() {  # command package
    command -v "$1" >/dev/null && return
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1 is missing: install it with 'apt-get install $2' as root" >&2
        exit 1
    fi
    [ $updated = yes ] || { apt-get update -q >/dev/null; updated=yes; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$2" >/dev/null
}
need vips libvips-tools
need /usr/bin/time time

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
free_mb=$(df -Pm "$tmp" | awk 'NR == 2 { print $4 }')
[ "$free_mb" -ge 2048 ] || { echo "need 2 GB free in $tmp, have $free_mb MB" >&2; exit 1; }

# A photo-like picture: Perlin lightness at two scales plus Worley cells
# for texture, slow Perlin chroma, taken from CIELAB to sRGB, softened a
# little and given sensor-like grain so that it deflates like a photo.
make_photo() {  # out width height
    local w=$2 h=$3 g="$tmp/gen"
    mkdir -p "$g"
    vips perlin "$g/l1.v" "$w" "$h" --cell-size $((w / 5)) --seed 1
    vips perlin "$g/l2.v" "$w" "$h" --cell-size $((w / 40)) --seed 2
    vips worley "$g/l3.v" "$w" "$h" --cell-size $((w / 24)) --seed 3
    vips perlin "$g/a1.v" "$w" "$h" --cell-size $((w / 4)) --seed 4
    vips perlin "$g/a2.v" "$w" "$h" --cell-size $((w / 25)) --seed 5
    vips perlin "$g/b1.v" "$w" "$h" --cell-size $((w * 2 / 7)) --seed 6
    vips linear "$g/l1.v" "$g/l1s.v" 45 40
    vips linear "$g/l2.v" "$g/l2s.v" 15 0
    vips linear "$g/l3.v" "$g/l3s.v" 0.12 0
    vips add "$g/l1s.v" "$g/l2s.v" "$g/l12.v"
    vips add "$g/l12.v" "$g/l3s.v" "$g/L.v"
    vips linear "$g/a1.v" "$g/a1s.v" 60 5
    vips linear "$g/a2.v" "$g/a2s.v" 12 0
    vips add "$g/a1s.v" "$g/a2s.v" "$g/A.v"
    vips linear "$g/b1.v" "$g/B.v" 60 10
    vips bandjoin "$g/L.v $g/A.v $g/B.v" "$g/lab.v"
    vips copy "$g/lab.v" "$g/labi.v" --interpretation lab
    vips colourspace "$g/labi.v" "$g/rgb.v" srgb
    vips gaussblur "$g/rgb.v" "$g/soft.v" 0.8
    vips gaussnoise "$g/grain.v" "$w" "$h" --sigma 2.5 --mean 0
    vips add "$g/soft.v" "$g/grain.v" "$g/grainy.v"
    vips cast "$g/grainy.v" "$g/photo.v" uchar
    vips copy "$g/photo.v" "$1"
    rm -rf "$g"
}
