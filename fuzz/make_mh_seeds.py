#!/usr/bin/env python3
"""Seeds for fuzz_modified_huffman: the first strip's stream of each real
compression-2 page, behind the target's 4-byte geometry prefix.

    python3 fuzz/make_mh_seeds.py OUTDIR
"""
import os
import struct
import sys

PAGES = ["corpus/1pagefax.tif", "bench/form-a4-mh.tif", "bench/form-a4-mh-1strip-le.tif",
         "bench/photo-dither-fine-mh.tif"]


def first_strip(data):
    order = "<" if data[0:1] == b"I" else ">"
    directory = struct.unpack_from(order + "I", data, 4)[0]
    count = struct.unpack_from(order + "H", data, directory)[0]
    width = offset = None
    for i in range(count):
        tag, typ, n, value = struct.unpack_from(order + "HHII", data, directory + 2 + 12 * i)
        if typ == 3:
            value = struct.unpack_from(order + "H", data, directory + 2 + 12 * i + 8)[0]
        if tag == 256:
            width = value
        elif tag == 273:
            offset = value if n == 1 else struct.unpack_from(order + ("H" if typ == 3 else "I"), data, value)[0]
    return width, offset


def main():
    out = sys.argv[1]
    shared = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared")
    for page in PAGES:
        data = open(os.path.join(shared, page), "rb").read()
        width, offset = first_strip(data)
        # Widths above 4095 are masked by the target; 40 rows keep a run short.
        prefix = struct.pack("<H", width & 0x0FFF) + bytes([40, 0])
        name = os.path.basename(page).replace(".", "_")
        with open(os.path.join(out, name), "wb") as f:
            f.write(prefix + data[offset:offset + 16000])


if __name__ == "__main__":
    main()
