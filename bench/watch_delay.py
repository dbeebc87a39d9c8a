#!/usr/bin/env python3
"""How long `tiffimport watch` takes from a file's close to its image being in
the document, and its throughput beside `tiffimport import --out-dir` of the
same files.

    bench/watch_delay.py BUILD_DIR [PAGE.tif] [FILES]

The delay is measured to the file's arrival in INBOX/done/, which the watch
moves it to only once its image is committed to the document (so it is a
little more than the delay asked for).  Every run writes the document to the
disk (no --no-sync), as a service would.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
page = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "bench", "form-a4-mh.tif")
files = int(sys.argv[3]) if len(sys.argv) > 3 else 200
tool = os.path.join(build, "bin", "tiffimport")
os.environ.setdefault("TIFFIMPORT_MODULE", os.path.join(build, "lib", "tiffimport-filter.so"))
data = open(page, "rb").read()


def delay(settle, samples):
    with tempfile.TemporaryDirectory() as tmp:
        inbox = os.path.join(tmp, "in")
        os.mkdir(inbox)
        watch = subprocess.Popen([tool, "-q", "watch", inbox, "-o", os.path.join(tmp, "doc.vdoc"), "--settle", str(settle)])
        delays = []
        try:
            for i in range(samples):
                name = "p%d.tif" % i
                with open(os.path.join(inbox, name), "wb") as f:
                    f.write(data)
                closed = time.monotonic()
                done = os.path.join(inbox, "done", name)
                while not os.path.exists(done):
                    time.sleep(0.0005)
                delays.append(time.monotonic() - closed)
        finally:
            watch.terminate()
            watch.wait()
        return statistics.median(delays), min(delays), max(delays)


def throughput(command_of):
    with tempfile.TemporaryDirectory() as tmp:
        inbox = os.path.join(tmp, "in")
        os.mkdir(inbox)
        for i in range(files):
            with open(os.path.join(inbox, "p%d.tif" % i), "wb") as f:
                f.write(data)
        start = time.monotonic()
        subprocess.run(command_of(inbox, os.path.join(tmp, "docs")), check=True)
        return files / (time.monotonic() - start)


for settle, samples in ((0, 50), (0.2, 20), (2, 5)):
    median, low, high = delay(settle, samples)
    print("delay from close to image, --settle %g: median %.1f ms (%.1f to %.1f, %d files)"
          % (settle, median * 1000, low * 1000, high * 1000, samples))
sources = lambda inbox: sorted(os.path.join(inbox, n) for n in os.listdir(inbox))
jobs = os.cpu_count()  # import's default with --out-dir
rates = {
    "watch --once --settle 0 --out-dir": throughput(lambda i, d: [tool, "-q", "watch", "--once", "--settle", "0", "--out-dir", d, i]),
    "import --out-dir -j1": throughput(lambda i, d: [tool, "-q", "import", "-j1", "--out-dir", d] + sources(i)),
    "watch --once --settle 0 --out-dir -j%d" % jobs: throughput(lambda i, d: [tool, "-q", "watch", "--once", "--settle", "0", "--out-dir", d, "-j%d" % jobs, i]),
    "import --out-dir -j%d" % jobs: throughput(lambda i, d: [tool, "-q", "import", "-j%d" % jobs, "--out-dir", d] + sources(i)),
    "watch --once --settle 0 -o DOC": throughput(lambda i, d: [tool, "-q", "watch", "--once", "--settle", "0", "-o", d + ".vdoc", i]),
}
for what, rate in rates.items():
    print("%-45s %7.1f files/s (%d files)" % (what, rate, files))
