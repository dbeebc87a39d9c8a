#!/usr/bin/env python3
"""Writes the project's sample TIFF files (uncompressed, TIFF 6.0 baseline).

    python3 examples/samples/make_samples.py [OUTDIR]

sample-rgb.tif      96x64 RGB, 8 bits per sample, a colour gradient with a frame
sample-palette.tif  96x64 palette colour, 8 bits, 256 colours
sample-bilevel.tif  96x64 bilevel, min-is-white, a checker board with a frame
"""
import os
import struct
import sys

W, H = 96, 64
SHORT, LONG = 3, 4


def tiff(entries, data, colormap=None):
    """Little-endian TIFF with one directory; data follows the directory."""
    entries = sorted(entries + [(273, LONG, 1, None), (278, SHORT, 1, H),
                                (279, LONG, 1, len(data))])
    extra = b""
    if colormap is not None:
        entries = sorted(entries + [(320, SHORT, len(colormap), "cmap")])
    ifd_size = 2 + 12 * len(entries) + 4
    extra_start = 8 + ifd_size
    cmap_offset = extra_start
    if colormap is not None:
        extra = struct.pack("<%dH" % len(colormap), *colormap)
    data_offset = extra_start + len(extra)
    out = bytearray(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, typ, count, value in entries:
        if tag == 273:
            value = data_offset
        if value == "cmap":
            value = cmap_offset
        if typ == SHORT and count == 1:
            out += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, count, value)
    out += struct.pack("<I", 0) + extra + data
    return bytes(out)


def rgb():
    data = bytearray()
    for y in range(H):
        for x in range(W):
            frame = x < 2 or y < 2 or x >= W - 2 or y >= H - 2
            data += bytes((0, 0, 0)) if frame else bytes((x * 255 // (W - 1), y * 255 // (H - 1), 128))
    bps_offset = 0  # filled below: BitsPerSample 8,8,8 stored after the data
    entries = [(256, SHORT, 1, W), (257, SHORT, 1, H), (259, SHORT, 1, 1), (262, SHORT, 1, 2),
               (277, SHORT, 1, 3), (284, SHORT, 1, 1)]
    body = tiff(entries + [(258, SHORT, 3, 0)], bytes(data))
    # BitsPerSample needs three values: append them and point the entry there.
    bps_offset = len(body)
    body = bytearray(body) + struct.pack("<3H", 8, 8, 8)
    count = struct.unpack_from("<H", body, 8)[0]
    for i in range(count):
        at = 10 + 12 * i
        if struct.unpack_from("<H", body, at)[0] == 258:
            struct.pack_into("<I", body, at + 8, bps_offset)
    return bytes(body)


def palette():
    cmap_r = [(i * 37 % 256) * 257 for i in range(256)]
    cmap_g = [(255 - i) * 257 for i in range(256)]
    cmap_b = [(i * 91 % 256) * 257 for i in range(256)]
    data = bytes(((x // 6) + 16 * (y // 4)) % 256 for y in range(H) for x in range(W))
    entries = [(256, SHORT, 1, W), (257, SHORT, 1, H), (258, SHORT, 1, 8), (259, SHORT, 1, 1),
               (262, SHORT, 1, 3), (277, SHORT, 1, 1)]
    return tiff(entries, data, cmap_r + cmap_g + cmap_b)


def bilevel():
    row_bytes = (W + 7) // 8
    data = bytearray()
    for y in range(H):
        row = bytearray(row_bytes)
        for x in range(W):
            frame = x < 2 or y < 2 or x >= W - 2 or y >= H - 2
            black = frame or ((x // 8 + y // 8) % 2 == 0)
            if black:  # min-is-white: 1 is black
                row[x // 8] |= 0x80 >> (x % 8)
        data += row
    entries = [(256, SHORT, 1, W), (257, SHORT, 1, H), (258, SHORT, 1, 1), (259, SHORT, 1, 1),
               (262, SHORT, 1, 0), (277, SHORT, 1, 1)]
    return tiff(entries, bytes(data))


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, make in (("sample-rgb.tif", rgb), ("sample-palette.tif", palette),
                       ("sample-bilevel.tif", bilevel)):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
