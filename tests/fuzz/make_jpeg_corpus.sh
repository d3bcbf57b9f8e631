#!/bin/sh
# Writes the seed corpus of fuzz_jpeg_read with cjpeg (libjpeg-turbo-progs):
# small JPEG files of every kind the reader takes, and markers it keeps.
#
#     tests/fuzz/make_jpeg_corpus.sh [OUT_DIR]   (default: corpus/jpeg_read beside this)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/corpus/jpeg_read}
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A 12 x 10 PPM of a gradient and a few saturated colours, and its grey.
python3 - "$scratch" <<'PY'
import sys
w, h = 12, 10
rgb = bytearray()
for y in range(h):
    for x in range(w):
        rgb += bytes([(x * 21) % 256, (y * 25) % 256, 255 if (x + y) % 3 == 0 else 40])
open(sys.argv[1] + "/in.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
grey = bytes(rgb[i] for i in range(0, len(rgb), 3))
open(sys.argv[1] + "/in.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + grey)
# Bytes where a profile should be, which Little CMS refuses.
open(sys.argv[1] + "/profile.icc", "wb").write(bytes(300))
PY
cjpeg -quality 75 "$scratch/in.ppm" >"$out/baseline_420.jpg"
cjpeg -quality 90 -sample 1x1 -optimize "$scratch/in.ppm" >"$out/baseline_444.jpg"
cjpeg -progressive "$scratch/in.ppm" >"$out/progressive.jpg"
cjpeg -grayscale -restart 1 "$scratch/in.pgm" >"$out/grey_restarts.jpg"
cjpeg -arithmetic "$scratch/in.ppm" >"$out/arithmetic.jpg"
cjpeg -icc "$scratch/profile.icc" "$scratch/in.ppm" >"$out/bad_profile.jpg"
# A comment and an EXIF segment of one orientation entry.
wrjpgcom -comment "seed" "$out/baseline_420.jpg" >"$scratch/commented.jpg"
python3 - "$scratch/commented.jpg" "$out/exif_comment.jpg" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
exif = b"Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"
open(sys.argv[2], "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + jpeg[2:])
PY
