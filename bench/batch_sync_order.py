#!/usr/bin/env python3
"""Checks, from strace, that a synced batch says a document only once it is
durable: for each document its --report line names as imported, a syncfs
(or fsync) returned after its private file was made and before it was
renamed into place, and a folder fsync (or syncfs) returned after that
rename and before the line was written.  Prints the counts of the calls.

    bench/batch_sync_order.py [COUNT [JOBS]]    (default 200 files, 3 jobs)

Uses the release build (build/release/bin, or TIFFIMPORT_BIN)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
binary = os.path.join(os.environ.get("TIFFIMPORT_BIN", os.path.join(root, "build/release/bin")), "tiffimport")
count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
jobs = sys.argv[2] if len(sys.argv) > 2 else "3"
page = os.path.join(root, "examples/samples/sample-bilevel.tif")

work = tempfile.mkdtemp(prefix="batch-order-")
try:
    os.mkdir(os.path.join(work, "in"))
    sources = []
    for i in range(count):
        sources.append(f"in/p{i}.tif")
        shutil.copy(page, os.path.join(work, sources[-1]))
    subprocess.run(["strace", "-f", "-s", "300", "-o", "trace", "-e",
                    "trace=syncfs,fsync,fdatasync,renameat2,rename,linkat,write",
                    binary, "import", "--jobs", jobs, "--report", "report.jsonl", "--out-dir", "out"] + sources,
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    made, renamed, said = {}, {}, {}
    syncs = []  # the event numbers at which a flush returned
    calls = {}
    pending = {}  # pid -> the call it began
    for n, line in enumerate(open(os.path.join(work, "trace"))):
        pid, _, rest = line.partition(" ")
        rest = rest.lstrip()  # strace pads the pid to a column
        resumed = re.match(r"<\.\.\. (\w+) resumed>", rest)
        if resumed:
            name, text = resumed.group(1), pending.pop(pid, "")
        else:
            match = re.match(r"(\w+)\(", rest)
            if not match:
                continue
            name, text = match.group(1), rest
            if "<unfinished ...>" in rest:
                pending[pid] = rest
                if name == "write":  # what is said counts from its start
                    doc = re.search(r'\\"document\\":\\"out/([^\\]+)\\".*\\"status\\":\\"imported', rest)
                    if doc:
                        said[doc.group(1)] = n
                continue
        calls[name] = calls.get(name, 0) + 1
        if name in ("syncfs", "fsync", "fdatasync"):
            syncs.append(n)
        elif name == "linkat":
            private = re.search(r'"\.([^"]+\.vdoc)\.tiffimport-', text)
            if private:
                made[private.group(1)] = n
        elif name in ("renameat2", "rename"):
            target = re.search(r'"[^"]*/([^"/]+\.vdoc)"', text.split(",", 2)[-1])
            if target:
                renamed[target.group(1)] = n
        elif name == "write":
            doc = re.search(r'\\"document\\":\\"out/([^\\]+)\\".*\\"status\\":\\"imported', text)
            if doc and doc.group(1) not in said:
                said[doc.group(1)] = n

    def flushed_between(a, b):
        return any(a < s < b for s in syncs)

    faults = []
    for doc, at in said.items():
        if doc not in renamed or doc not in made:
            faults.append(f"{doc}: said, but its private file or rename is not in the trace")
        elif not flushed_between(made[doc], renamed[doc]):
            faults.append(f"{doc}: renamed into place before a flush made its file durable")
        elif not flushed_between(renamed[doc], at):
            faults.append(f"{doc}: said before a flush made its name durable")
    print(f"{len(said)} of {count} said imported; calls: " +
          ", ".join(f"{k} {v}" for k, v in sorted(calls.items()) if k != "write"))
    for fault in faults[:10]:
        print(fault)
    if len(said) != count:
        faults.append(f"{count - len(said)} documents not found said imported in the trace")
    print("order: " + ("every document said only once durable" if not faults else f"{len(faults)} faults"))
    sys.exit(1 if faults or len(said) != count else 0)
finally:
    shutil.rmtree(work)
