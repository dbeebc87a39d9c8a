#!/usr/bin/env python3
"""Seeds for fuzz_document: small documents as the import writes them (one
image of each pixel format, two images in one document, and the same with
one band damaged), following docs/output-format.md.

    python3 fuzz/make_document_seeds.py OUTDIR
"""
import os
import struct
import sys
import zlib


class Document:
    def __init__(self):
        self.bytes = bytearray(b"\x01\x00")

    def record(self, signature, body):
        if len(self.bytes) % 2:
            self.bytes += b"?"
        offset = len(self.bytes)
        self.bytes += struct.pack("<HI", signature, 6 + len(body)) + body
        return offset

    def image(self, width, height, format_fields, bytes_per_row, pixels, palette, rows_per_band):
        bands = [(first, min(rows_per_band, height - first)) for first in range(0, height, rows_per_band)]
        self.record(153, bytes(22))
        self.record(149, bytes(16) + struct.pack("<8H", width, height, *format_fields, len(bands),
                                                  len(palette) // 3, len(bands)))
        entries = b""
        for first, rows in bands:
            band = pixels[first * bytes_per_row:(first + rows) * bytes_per_row]
            offset = self.record(150, struct.pack("<HHI", first, rows, bytes_per_row) + band)
            entries += struct.pack("<IIHHIII", offset, 14 + len(band), first, rows, bytes_per_row,
                                   zlib.crc32(band), 0)
        if palette:
            self.record(151, palette)
        if bands:
            self.record(152, entries)


def bilevel(doc):
    doc.image(10, 5, (1, 1, 1), 2, bytes([0xA5, 0xC0, 0x5A, 0x40] * 2 + [0xFF, 0x80]), bytes([0, 0, 0, 255, 255, 255]), 2)


def indexed(doc):
    doc.image(3, 3, (8, 1, 8), 3, bytes([0, 1, 2, 3, 2, 1, 0, 0, 3]), bytes(sum(([k] * 3 for k in (0, 85, 170, 255)), [])), 1)


def rgb(doc):
    doc.image(2, 2, (16, 3, 5), 4, struct.pack("<4H", 0x7C00, 0x03E0, 0x001F, 0x7FFF), b"", 1)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {"bilevel": [bilevel], "indexed": [indexed], "rgb": [rgb], "three": [rgb, bilevel, indexed],
             "empty": []}
    for name, images in seeds.items():
        doc = Document()
        for add in images:
            add(doc)
        with open(os.path.join(out, name + ".vdoc"), "wb") as f:
            f.write(doc.bytes)
    damaged = Document()
    bilevel(damaged)
    damaged.bytes[68 + 14] ^= 0x10
    with open(os.path.join(out, "damaged-band.vdoc"), "wb") as f:
        f.write(damaged.bytes)


if __name__ == "__main__":
    main()
