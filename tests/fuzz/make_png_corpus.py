#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_png_read: tiny PNG files of different
kinds, each encoded here byte by byte (filters, Adam7 passes, chunks), so
that the seeds do not depend on the library under test.

    tests/fuzz/make_png_corpus.py [OUT_DIR]   (default: corpus/png_read beside this)
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# (x start, y start, x step, y step) of each Adam7 pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(name, data=b""):
    body = name.encode("ascii") + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, bit_depth):
    """Samples of one row as bytes, high bits first below 8 bits a sample."""
    if bit_depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if bit_depth == 8:
        return bytes(samples)
    out, bits, used = bytearray(), 0, 0
    for s in samples:
        bits = (bits << bit_depth) | s
        used += bit_depth
        if used == 8:
            out.append(bits)
            bits, used = 0, 0
    if used:
        out.append(bits << (8 - used))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, previous, step):
    """One row with its filter byte; step is the bytes of a pixel (at least 1)."""
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - step] if i >= step else 0
        b = previous[i] if previous else 0
        c = previous[i - step] if previous and i >= step else 0
        predictor = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out.append((x - predictor) & 0xFF)
    return bytes(out)


def image_data(width, height, color_type, bit_depth, pixel, interlaced, filters=(0,)):
    """The filtered scanlines; pixel(x, y) gives a pixel's samples."""
    channels = CHANNELS[color_type]
    step = max(1, channels * bit_depth // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw, n = bytearray(), 0
    for x0, y0, dx, dy in passes:
        xs, ys = range(x0, width, dx), range(y0, height, dy)
        if not xs or not ys:
            continue
        previous = None
        for y in ys:
            row = pack_row([s for x in xs for s in pixel(x, y)], bit_depth)
            raw += filter_row(filters[n % len(filters)], row, previous, step)
            previous, n = row, n + 1
    return zlib.compress(bytes(raw), 9)


def png(width, height, color_type, bit_depth, pixel, interlaced=False, before=(), after_palette=(), after=(),
        palette=None, idat_parts=1, filters=(0,)):
    """A whole file: chunks before PLTE, PLTE, chunks before IDAT, IDAT, after."""
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 1 if interlaced else 0)
    out = SIGNATURE + chunk("IHDR", ihdr)
    out += b"".join(chunk(n, d) for n, d in before)
    if palette is not None:
        out += chunk("PLTE", bytes(palette))
    out += b"".join(chunk(n, d) for n, d in after_palette)
    data = image_data(width, height, color_type, bit_depth, pixel, interlaced, filters)
    size = -(-len(data) // idat_parts)
    out += b"".join(chunk("IDAT", data[i:i + size]) for i in range(0, len(data), size))
    out += b"".join(chunk(n, d) for n, d in after)
    return out + chunk("IEND")


def icc_profile(gamma):
    """A small ICC version 2 display profile: the sRGB primaries adapted to
    D50 as colorants, and the curve v^gamma for every channel."""
    def s15(*values):
        return b"".join(struct.pack(">i", round(v * 65536)) for v in values)

    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + s15(x, y, z)

    curve = b"curv\0\0\0\0" + struct.pack(">IH", 1, round(gamma * 256)) + b"\0\0"
    tags = [(b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.4361, 0.2225, 0.0139)),
            (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)), (b"bXYZ", xyz(0.1431, 0.0606, 0.7141)),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
    table, data = b"", b""
    offset = 128 + 4 + 12 * len(tags)
    for name, body in tags:
        table += name + struct.pack(">II", offset + len(data), len(body))
        data += body
    size = offset + len(data)
    header = (struct.pack(">IIIIII", size, 0, 0x02100000, 0x6D6E7472, 0x52474220, 0x58595A20) + bytes(12) + b"acsp"
              + bytes(24) + struct.pack(">I", 0) + s15(0.9642, 1.0, 0.8249) + bytes(48))
    return header + struct.pack(">I", len(tags)) + table + data


def seeds():
    def text(keyword, words):
        return keyword.encode() + b"\0" + words.encode()

    yield "palette2_trns_bkgd.png", png(
        5, 3, 3, 2, lambda x, y: [(x + y) % 4], palette=[0, 0, 0, 255, 0, 0, 0, 255, 0, 40, 40, 200],
        after_palette=[("tRNS", bytes([0, 128])), ("bKGD", bytes([1]))])
    yield "grey1.png", png(9, 2, 0, 1, lambda x, y: [(x ^ y) & 1], filters=(1, 2))
    yield "grey4_trns.png", png(3, 3, 0, 4, lambda x, y: [x * 5 + y], after_palette=[("tRNS", struct.pack(">H", 4))])
    yield "rgba16_sbit_gama.png", png(
        3, 2, 6, 16, lambda x, y: [x * 21845, y * 65535, 0x1234 + x, 65535 - x * 30000],
        before=[("sBIT", bytes([16, 12, 16, 16])), ("gAMA", struct.pack(">I", 45455)),
                ("pHYs", struct.pack(">IIB", 2835, 2835, 1))], filters=(3, 4))
    yield "rgb8_trns_interlaced.png", png(
        5, 5, 2, 8, lambda x, y: [255, 0, 0] if (x + y) % 3 == 0 else [x * 50, y * 50, 128], interlaced=True,
        before=[("sRGB", bytes([0]))], after_palette=[("tRNS", struct.pack(">HHH", 255, 0, 0)),
                                                     ("bKGD", struct.pack(">HHH", 0, 255, 0))],
        filters=(0, 1, 2, 3, 4))
    yield "grey8_text.png", png(
        4, 2, 0, 8, lambda x, y: [x * 60 + y], before=[("tEXt", text("Title", "seed"))],
        after_palette=[("zTXt", b"Comment\0\0" + zlib.compress(b"a compressed comment"))],
        after=[("iTXt", b"Author\0\0\0en\0Author\0someone"), ("tEXt", text("Software", "make_png_corpus"))])
    yield "rgb16_bkgd_chrm.png", png(
        2, 2, 2, 16, lambda x, y: [x * 65535, y * 65535, 30000], interlaced=False,
        before=[("cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))],
        after_palette=[("bKGD", struct.pack(">HHH", 65535, 0, 4660))], idat_parts=3)
    yield "rgb8_iccp_gamma18.png", png(
        3, 2, 2, 8, lambda x, y: [x * 120, y * 200, 90], before=[("iCCP", b"gamma 1.8\0\0" + zlib.compress(icc_profile(1.8)))])
    yield "grey_alpha8_interlaced.png", png(3, 3, 4, 8, lambda x, y: [x * 100, y * 120], interlaced=True)
    yield "rgb8_suggested_palette_private.png", png(
        3, 1, 2, 8, lambda x, y: [x * 80, 200, 10], palette=[10, 20, 30, 200, 100, 0],
        before=[("prVt", b"safe to copy"), ("prVT", b"unsafe to copy")], after=[("eXIf", b"MM\0*\0\0\0\x08\0\0")])
    yield "palette8_interlaced.png", png(
        9, 9, 3, 8, lambda x, y: [(x * 9 + y) % 3], interlaced=True, palette=[255, 0, 0, 0, 255, 0, 0, 0, 255],
        after_palette=[("tRNS", bytes([255, 0]))])


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "png_read")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
