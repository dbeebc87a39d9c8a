#!/usr/bin/env bash
# Peak resident memory of the commands that read a document, on documents
# far larger than any buffer of the reader: one of a million GraphicRecords
# (28 MB, a million images that each lack their header) and one of a thousand
# real images (about 70 MB).  The reader streams, so the figures should not
# grow with the document: compare them with the sizes printed beside them.
#
#   bench/reader_memory.sh
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN) and GNU time
# (/usr/bin/time, Debian's time package, which `./build.sh bench` installs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
tool=$(cd "$bin" && pwd)/tiffimport
need_commands reader_memory.sh "build the release preset; ./build.sh bench installs time" /usr/bin/time "$tool"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The leading word, then a million empty GraphicRecords.
python3 - "$work/graphics.vdoc" <<'PY'
import struct, sys
with open(sys.argv[1], "wb") as f:
    f.write(b"\x01\x00" + (struct.pack("<HI", 153, 28) + bytes(22)) * 1_000_000)
PY
sources=()
for _ in $(seq 1000); do sources+=("$root/../shared/corpus/rgb-3c-8b.tiff"); done
"$tool" import -o "$work/images.vdoc" "${sources[@]}" >/dev/null 2>&1
# The same, cut in the last image's pixels.
head -c $(( $(stat -c %s "$work/images.vdoc") - 2000 )) "$work/images.vdoc" > "$work/cut.vdoc"

peak() {  # peak RSS in KiB of the command; its exit status does not matter
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"  # GNU time puts a line about a failing exit status first
}

printf '%-44s %12s %14s\n' "command" "document" "peak RSS KiB"
row() {
  local doc=$1; shift
  printf '%-44s %12s %14s\n' "$*" "$(stat -c %s "$work/$doc")" "$(peak "$tool" "$@")"
}
cd "$work"
row graphics.vdoc list graphics.vdoc
row graphics.vdoc list --json graphics.vdoc
row graphics.vdoc render --image 1000000 -o g.png graphics.vdoc
row graphics.vdoc repair graphics.vdoc -o g-fixed.vdoc
row images.vdoc list images.vdoc
row images.vdoc list --json images.vdoc
row images.vdoc render --image 1000 -o i.png images.vdoc
row cut.vdoc repair cut.vdoc -o i-fixed.vdoc
