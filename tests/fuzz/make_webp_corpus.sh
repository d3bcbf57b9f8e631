#!/bin/sh
# Writes the seed corpus of fuzz_webp_read with cwebp, webpmux and img2webp
# (webp): small WebP files of every kind the reader takes, the chunks it
# keeps, and an animated one it refuses.
#
#     tests/fuzz/make_webp_corpus.sh [OUT_DIR]   (default: corpus/webp_read beside this)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus/webp_read}
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A 12 x 10 RGBA PAM of a gradient and a few saturated colours, alpha in
# steps, and its opaque frame beside it.
python3 - "$scratch" <<'PY'
import sys
w, h = 12, 10
rgba = bytearray()
for y in range(h):
    for x in range(w):
        rgba += bytes([(x * 21) % 256, (y * 25) % 256, 255 if (x + y) % 3 == 0 else 40, (x * 23) % 256])
head = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h)
open(sys.argv[1] + "/alpha.pam", "wb").write(head + rgba)
rgb = bytes(rgba[i] for i in range(len(rgba)) if i % 4 != 3)
open(sys.argv[1] + "/opaque.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
open(sys.argv[1] + "/profile.icc", "wb").write(bytes(300))
open(sys.argv[1] + "/exif", "wb").write(b"II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0")
open(sys.argv[1] + "/xmp", "wb").write(b"<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
PY
cwebp -quiet -lossless "$scratch/opaque.ppm" -o "$out/lossless.webp"
cwebp -quiet -lossless -exact "$scratch/alpha.pam" -o "$out/lossless_alpha.webp"
cwebp -quiet -q 70 "$scratch/opaque.ppm" -o "$out/lossy.webp"
cwebp -quiet -q 70 -exact "$scratch/alpha.pam" -o "$out/lossy_alpha.webp"
webpmux -set icc "$scratch/profile.icc" "$out/lossless.webp" -o "$scratch/icc.webp" >/dev/null
webpmux -set exif "$scratch/exif" "$scratch/icc.webp" -o "$scratch/exif.webp" >/dev/null
webpmux -set xmp "$scratch/xmp" "$scratch/exif.webp" -o "$out/chunks.webp" >/dev/null
cwebp -quiet -lossless "$scratch/alpha.pam" -o "$scratch/frame.webp"
img2webp -lossless "$scratch/frame.webp" "$out/lossless.webp" -o "$out/animated.webp" >/dev/null
