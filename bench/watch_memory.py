#!/usr/bin/env python3
"""The memory and the time per file of `tiffimport watch` over many files: a
writer keeps dropping small TIFF files into INBOX (never more than a few
hundred waiting, as a scanner would) while the watch imports them; the
watch runs under GNU time (/usr/bin/time -v), its peak resident memory is
read from /proc (VmHWM) when 1,000, 10,000, 100,000 ... files are done, and
the time per file is taken over the first and the last 1,000 files.  The
watch is stopped with SIGTERM once FILES are done.

    bench/watch_memory.py BUILD_DIR [FILES] [out-dir|doc] [JOBS] [FOLDER]

out-dir: a document per file (--out-dir DIR -j JOBS); doc: every file
appended to one document (-o DOC).  Every run is --settle 0 --no-sync, in a
temporary folder made in FOLDER (default: TMPDIR or /tmp).
"""
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
total = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
mode = sys.argv[3] if len(sys.argv) > 3 else "out-dir"
jobs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
folder = sys.argv[5] if len(sys.argv) > 5 else None
tool = os.path.join(build, "bin", "tiffimport")
os.environ.setdefault("TIFFIMPORT_MODULE", os.path.join(build, "lib", "tiffimport-filter.so"))
Waiting = 300
Window = 1000


def tiny_tiff(width):
    """An uncompressed 8-bit grey page, little-endian, width x 2."""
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


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        fields = dict(line.split(":", 1) for line in status)
    return int(fields["VmHWM"].split()[0])


def child_of(pid):
    for _ in range(1000):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
                found = children.read().split()
            if found:
                return int(found[0])
        except OSError:
            pass
        time.sleep(0.005)
    raise SystemExit("the watch did not start")


with tempfile.TemporaryDirectory(dir=folder) as tmp:
    inbox = os.path.join(tmp, "in")
    os.mkdir(inbox)
    output = ["--out-dir", os.path.join(tmp, "docs"), "-j", str(jobs)] if mode == "out-dir" else ["-o", os.path.join(tmp, "doc.vdoc")]
    command = [tool, "-q", "watch", inbox] + output + ["--settle", "0", "--no-sync"]
    print("$ /usr/bin/time -v " + " ".join(command).replace(tmp, "TMP"), flush=True)
    timed = subprocess.Popen(["/usr/bin/time", "-v"] + command, stderr=subprocess.PIPE, text=True)
    watch = child_of(timed.pid)
    page = tiny_tiff(64)
    written = taken = 0
    marks = {}  # files done -> when
    next_peak = 1000
    start = time.monotonic()
    while taken < total:
        waiting = sum(1 for n in os.listdir(inbox) if n.endswith(".tif"))
        while waiting < Waiting and written < total:
            part = os.path.join(inbox, "f%06d.tif.part" % written)
            with open(part, "wb") as f:
                f.write(page)
            os.rename(part, part[:-5])
            written += 1
            waiting += 1
        time.sleep(0.002)
        taken = written - sum(1 for n in os.listdir(inbox) if n.endswith(".tif"))
        now = time.monotonic()
        for mark in (Window, total - Window, total):
            if taken >= mark and mark not in marks:
                marks[mark] = now
        if taken >= next_peak:
            print("%7d files: peak resident memory %6d KiB, %7.1f s" % (next_peak, peak_kib(watch), now - start), flush=True)
            next_peak *= 10
    os.kill(watch, signal.SIGTERM)
    _, err = timed.communicate()
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", err)
    print("exit status %d; GNU time: maximum resident set size %s KiB" % (timed.returncode, peak.group(1) if peak else "?"))
    first = (marks[Window] - start) / Window
    last = (marks[total] - marks[total - Window]) / Window
    print("time per file: %.2f ms over the first %d files, %.2f ms over the last %d (%.0f files/s overall)"
          % (first * 1000, Window, last * 1000, Window, total / (marks[total] - start)))
