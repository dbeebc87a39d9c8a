#!/usr/bin/env bash
# Whole-process comparison of two or more builds of the import on one page,
# with tiffcp beside them, in one loop: every round runs each command once,
# in a new random order, so that a slow stretch of a shared machine falls
# on all of them alike.
#
#   bench/compare_builds.sh PAGE BUILD...   BUILD is a folder holding
#                                           bin/tiffimport (a build folder,
#                                           or a copy of its bin and lib)
#   COMPARE_ROUNDS (default 201), COMPARE_CORE (default the last core),
#   COMPARE_SYNC=1 imports with syncing (the default of the program)
#   rather than --no-sync.
#
# Prints each command's median and middle half of the rounds, in ms, and
# its ratio to tiffcp -c none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
core=${COMPARE_CORE:-$(($(nproc) - 1))}
rounds=${COMPARE_ROUNDS:-201}
if [ $# -lt 2 ]; then
  echo "usage: bench/compare_builds.sh PAGE BUILD..." >&2
  exit 2
fi
page=$1
shift
if [ -z "${COMPARE_PINNED:-}" ] && command -v taskset >/dev/null 2>&1; then
  COMPARE_PINNED=1 COMPARE_CORE=$core exec taskset -c "$core" "$0" "$page" "$@"
fi
for build in "$@"; do
  [ -x "$build/bin/tiffimport" ] || { echo "compare_builds.sh: no $build/bin/tiffimport" >&2; exit 2; }
done
command -v tiffcp >/dev/null 2>&1 || { echo "compare_builds.sh: tiffcp is missing (libtiff-tools)" >&2; exit 2; }
nosync=--no-sync
[ -n "${COMPARE_SYNC:-}" ] && nosync=

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
builds=("$@")
# Job 0 is tiffcp, job i the import of the i-th build.
run_job() {
  if [ "$1" -eq 0 ]; then
    tiffcp -c none "$page" "$work/out.tif"
  else
    "${builds[$1 - 1]}/bin/tiffimport" import $nosync --force -o "$work/out.vdoc" "$page"
  fi
}
shuffled_rounds "$rounds" "$work/times" run_job $(seq 0 $#)

times_of() { awk -v n="$1" '$1 == n { printf "%.6f\n", $3 - $2 }' "$work/times"; }
quartiles() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f to %.2f", v[int(NR / 4) + 1] * 1e3, v[int((3 * NR + 3) / 4)] * 1e3 }'; }
echo "== $(basename "$page"), core $core, median of $rounds rounds${nosync:+, $nosync}"
cp_median=$(times_of 0 | median)
for i in $(seq 0 $#); do
  name="tiffcp -c none"
  [ "$i" -gt 0 ] && name=${!i}
  m=$(times_of "$i" | median)
  awk -v n="$name" -v m="$m" -v c="$cp_median" -v q="$(times_of "$i" | quartiles)" \
    'BEGIN { printf "%s: %.2f ms (%s ms), / tiffcp = %.3f\n", n, m * 1e3, q, m / c }'
done
