#!/usr/bin/env python3
"""Seeds for fuzz_text_inputs (TEXT_FOLDER) and fuzz_beside_document
(BESIDE_FOLDER): one of each kind of text the program reads, as the first
byte of each seed chooses it.
  make_text_seeds.py TEXT_FOLDER BESIDE_FOLDER"""
import os
import sys

text, beside = sys.argv[1], sys.argv[2]
os.makedirs(text, exist_ok=True)
os.makedirs(beside, exist_ok=True)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


write(text, "list-lines", b"\0a.tif\nscans/b c.tif\r\n\n")
write(text, "list-nul", b"\1a.tif\0scans/b.tif\0")
write(text, "pages-all", b"\2\x05all")
write(text, "pages-ranges", b"\2\x031,3-5,2")
write(text, "journal-line", b"\3tiffimport rollback journal 2 size 00000000000000000123 device "
      b"00000000000000000001 file 00000000000000000002 tail 0000ABCD crc 12345678\n")
command_lines = [
    b"import\0-o\0x.vdoc\0a.tif",
    b"import\0--out-dir\0out\0-j4\0--pages\x001,2\0--report\0r.jsonl\0a.tif\0b.tif",
    b"import\0--append\0--create\0-o\0doc.vdoc\0-0T\0-",
    b"import\0-fo\0x.vdoc\0--convert\0--keep-folders\0--skip-existing\0a.tif",
    b"list\0--json\0x.vdoc",
    b"render\0-o\0x.png\0--image\x002\0x.vdoc",
    b"info\0--json\0a.tif",
    b"repair\0-o\0y.vdoc\0x.vdoc",
    b"-q\0--progress\0help\0import",
    b"--version",
]
for n, words in enumerate(command_lines):
    write(text, "command-line-%d" % n, b"\4" + words)
# First byte: journal kind + 5 * lock kind + 25 * form (see the target).
for first in (1, 2, 3, 4, 5, 6, 10, 26, 51, 76):
    write(beside, "beside-%d" % first, bytes([first]) + b"tiffimport rollback journal 2 size 0\n")
