#!/usr/bin/env python3
"""The resident memory of `tiffimport watch` over many files: a writer keeps
dropping small TIFF files into INBOX (never more than a few hundred waiting)
while the watch imports them, and the watch's VmRSS is read from /proc every
STEP files.

    bench/watch_memory.py BUILD_DIR [FILES] [STEP]
"""
import os
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
total = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
step = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
tool = os.path.join(build, "bin", "tiffimport")
os.environ.setdefault("TIFFIMPORT_MODULE", os.path.join(build, "lib", "tiffimport-filter.so"))


def tiny_tiff(width):
    """An uncompressed 8-bit grey page, little-endian, width x 2."""
    import struct
    pixels = bytes((i * 7) & 255 for i in range(width * 2))
    entries = [(256, 3, 1, width), (257, 3, 1, 2), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 0), (277, 3, 1, 1), (278, 3, 1, 2), (279, 4, 1, len(pixels))]
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(entries) + 4
    out = b"II*\x00" + struct.pack("<I", ifd_at) + struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_at
        out += struct.pack("<HHI", tag, kind, count) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    return out + b"\x00\x00\x00\x00" + pixels


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        fields = dict(line.split(":", 1) for line in status)
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


with tempfile.TemporaryDirectory() as tmp:
    inbox = os.path.join(tmp, "in")
    os.mkdir(inbox)
    watch = subprocess.Popen([tool, "-q", "watch", inbox, "--out-dir", os.path.join(tmp, "docs"),
                              "--settle", "0", "--no-sync"])
    page = tiny_tiff(64)
    done = os.path.join(inbox, "done")
    written = 0
    start = time.monotonic()
    next_report = step
    taken = 0
    while taken < total:
        waiting = len([n for n in os.listdir(inbox) if n.endswith(".tif")])
        while waiting < 300 and written < total:
            part = os.path.join(inbox, "f%06d.tif.part" % written)
            with open(part, "wb") as f:
                f.write(page)
            os.rename(part, part[:-5])
            written += 1
            waiting += 1
        time.sleep(0.05)
        taken = written - len([n for n in os.listdir(inbox) if n.endswith(".tif")])
        if taken >= next_report:
            rss, peak = rss_kib(watch.pid)
            print("%7d files: VmRSS %6d KiB, peak %6d KiB, %6.0f s" % (taken, rss, peak, time.monotonic() - start),
                  flush=True)
            next_report += step
    watch.terminate()
    print("exit status", watch.wait())
