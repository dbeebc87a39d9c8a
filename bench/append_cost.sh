#!/usr/bin/env bash
# What one append costs as the document grows: the 2nd, 100th and 1,000th
# image appended by `tiffimport import --append`, each into a document that
# single appends built (so the previous append left its record of the sound
# end), and the same with that record removed first, which makes the check
# before the append read the whole document as a first append to it does.
#
#   bench/append_cost.sh [PAGE]    PAGE defaults to ../shared/bench/form-a4-mh.tif
#
# A document of N-2 images is made by one import, then one append leaves
# the record (for N = 2: one image, no record); the figure is the median of the APPEND_RUNS (default 15)
# appends that follow (images N to N+14), then of as many with the record
# removed before each, pinned to one core (APPEND_CORE, default
# the last), with --no-sync unless APPEND_SYNC=1.  Uses the release build
# (build/release/bin, or TIFFIMPORT_BIN).  The folder is TMPDIR's unless
# APPEND_DIR names another; the 1,000th image needs about 1.1 GB there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
page=${1:-$root/../shared/bench/form-a4-mh.tif}
runs=${APPEND_RUNS:-15}
core=${APPEND_CORE:-$(($(nproc) - 1))}
sync=--no-sync
[ "${APPEND_SYNC:-0}" = 1 ] && sync=
command -v "$bin/tiffimport" >/dev/null || { echo "append_cost.sh: $bin/tiffimport is missing" >&2; exit 2; }
work=$(mktemp -d "${APPEND_DIR:-${TMPDIR:-/tmp}}/append-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Milliseconds of one append of the page to doc.vdoc.
append_ms() {
  local start end
  start=$(date +%s%N)
  taskset -c "$core" "$bin/tiffimport" import --append $sync -o doc.vdoc "$page" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "scale=2; ($end - $start) / 1000000" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %12s %22s %24s\n' image "document MB" "append ms (record)" "append ms (whole check)"
for n in 2 100 1000; do
  rm -f doc.vdoc .doc.vdoc.tiffimport-sound
  sources=("$page")
  for ((i = 1; i < n - 2; ++i)); do sources+=("$page"); done
  "$bin/tiffimport" import --no-sync -o doc.vdoc "${sources[@]}" >/dev/null 2>&1
  # image n-1, the append that leaves the record (the 2nd image is the
  # first append, to a document of one image that no append has recorded)
  if [ "$n" -gt 2 ]; then "$bin/tiffimport" import --append --no-sync -o doc.vdoc "$page" >/dev/null 2>&1; fi
  sync doc.vdoc  # the appends timed with syncing must not flush what was built without
  size=$(stat -c %s doc.vdoc)
  # images n to n+runs-1, each append leaving the record for the next
  with=$(for ((r = 0; r < runs; ++r)); do append_ms; done | median)
  without=$(for ((r = 0; r < runs; ++r)); do
    rm -f .doc.vdoc.tiffimport-sound
    append_ms
  done | median)
  printf '%-10s %12s %22s %24s\n' "$n" "$(echo "scale=1; $size / 1000000" | bc)" "$with" "$without"
done
