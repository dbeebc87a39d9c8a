#!/usr/bin/env bash
# What syncing costs a batch: `import --out-dir` of COUNT copies of a page
# (default 2,000 of examples/samples/sample-bilevel.tif, where the flushes
# weigh most), with the default syncing and with --no-sync, alternating,
# BATCH_RUNS times each (default 5); prints each run and the medians.
#
#   bench/batch_sync.sh [PAGE [COUNT]]     BATCH_JOBS (default 1) sets --jobs
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN); the folder
# is TMPDIR's unless BATCH_DIR names another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
page=${1:-$root/examples/samples/sample-bilevel.tif}
count=${2:-2000}
runs=${BATCH_RUNS:-5}
jobs=${BATCH_JOBS:-1}
work=$(mktemp -d "${BATCH_DIR:-${TMPDIR:-/tmp}}/batch-sync-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for ((i = 1; i <= count; ++i)); do cp "$page" "$work/in/p$i.tif"; done
cd "$work"
ms() {
  local start end
  rm -rf out
  sync
  start=$(date +%s%N)
  "$bin/tiffimport" import "$@" --jobs "$jobs" --out-dir out in/*.tif >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >synced; : >unsynced
for ((r = 0; r < runs; ++r)); do
  ms >>synced
  ms --no-sync >>unsynced
done
echo "runs, ms: syncing $(tr '\n' ' ' <synced)/ --no-sync $(tr '\n' ' ' <unsynced)"
s=$(median <synced); u=$(median <unsynced)
echo "median: syncing $s ms, --no-sync $u ms, ratio $(echo "scale=2; $s / $u" | bc)"
