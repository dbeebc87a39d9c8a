#!/usr/bin/env bash
# How a batch scales: 30 copies of a page (default the A4 form of
# ../shared/bench), one document each, imported by
#   - one process with --jobs 1 on the first of three cores,
#   - one process with --jobs 3 on all three,
#   - three processes with --jobs 1, one per core, ten pages each, into
#     folders of their own and into one folder,
# each round in a random order; prints the medians of BATCH_ROUNDS rounds
# (default 21) and each one's throughput against the first.  The three
# processes share nothing but the machine (and, in the last, the folder),
# so they show what the hardware and the system allow three jobs.
#
#   bench/batch_scaling.sh [PAGE]      BATCH_CORES=a,b,c (default the last three)
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
page=${1:-$root/../shared/bench/form-a4-mh.tif}
rounds=${BATCH_ROUNDS:-21}
last=$(($(nproc) - 1))
IFS=, read -r -a cores <<<"${BATCH_CORES:-$((last - 2)),$((last - 1)),$last}"
if [ "${#cores[@]}" -ne 3 ]; then
  echo "batch_scaling.sh: BATCH_CORES names three cores, as in 1,2,3" >&2
  exit 2
fi
all=$(IFS=,; echo "${cores[*]}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
mkdir -p "$work/all"
for i in $(seq 1 30); do cp "$page" "$work/all/page$i.tif"; done
for p in 0 1 2; do
  mkdir -p "$work/part$p"
  for i in $(seq $((10 * p + 1)) $((10 * p + 10))); do ln "$work/all/page$i.tif" "$work/part$p/"; done
done

run() {
  case $1 in
    one) taskset -c "${cores[0]}" "$bin/tiffimport" import --no-sync --jobs 1 --out-dir "$work/out" "$work"/all/*.tif ;;
    three) taskset -c "$all" "$bin/tiffimport" import --no-sync --jobs 3 --out-dir "$work/out" "$work"/all/*.tif ;;
    processes | processes-one-folder)
      for p in 0 1 2; do
        out=$work/out
        [ "$1" = processes ] && out=$work/out$p
        taskset -c "${cores[$p]}" "$bin/tiffimport" import --no-sync --jobs 1 --out-dir "$out" "$work"/part$p/*.tif &
      done
      wait ;;
  esac >/dev/null 2>&1
}

kinds=(one three processes processes-one-folder)
: >"$work/times"
for ((round = 0; round <= rounds; ++round)); do
  for kind in $(printf '%s\n' "${kinds[@]}" | shuf); do
    rm -rf "$work"/out*
    start=$EPOCHREALTIME
    run "$kind"
    end=$EPOCHREALTIME
    # Round 0 warms the caches and is not counted.
    [ "$round" -gt 0 ] && echo "$kind $start $end" >>"$work/times"
  done
done

# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
echo "== batch of 30 x $(basename "$page") on cores $all, median of $rounds rounds"
one=$(awk '$1 == "one" { printf "%.6f\n", $3 - $2 }' "$work/times" | median)
for kind in "${kinds[@]}"; do
  t=$(awk -v k="$kind" '$1 == k { printf "%.6f\n", $3 - $2 }' "$work/times" | median)
  awk -v k="$kind" -v t="$t" -v a="$one" 'BEGIN { printf "%-22s %7.1f ms  %.2f x the throughput of one\n", k, t * 1e3, a / t }'
done
