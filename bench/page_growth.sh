#!/usr/bin/env bash
# How the whole-process import grows with the page: the A4 form (or PAGE)
# tiled 1 x 1, 2 x 2 and 4 x 4 times into one compression-2 page by
# make_tiled_page, each imported (--no-sync) and copied by `tiffcp -c none`
# in the same rounds, pinned to one core, in a new random order each round;
# medians of GROWTH_ROUNDS rounds (default 11), then the peak resident
# memory of each.
#
#   bench/page_growth.sh [PAGE]
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN); needs
# tiffcp, taskset and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
core=${GROWTH_CORE:-$(($(nproc) - 1))}
rounds=${GROWTH_ROUNDS:-11}
page=${1:-$root/../shared/bench/form-a4-mh.tif}

if [ -z "${GROWTH_PINNED:-}" ] && command -v taskset >/dev/null 2>&1; then
  GROWTH_PINNED=1 GROWTH_CORE=$core exec taskset -c "$core" "$0" "$@"
fi
need_commands page_growth.sh "build the release preset; ./build.sh bench installs the tools" tiffcp /usr/bin/time "$bin/tiffimport" "$bin/make_tiled_page"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
tilings="1 2 4"
for n in $tilings; do "$bin/make_tiled_page" "$page" "$work/tiled$n.tif" "$n" "$n"; done

: >"$work/times"
# One job: import:N or tiffcp:N, of the page tiled N x N.
run_job() {
  local n=${1#*:}
  case $1 in
    import:*) "$bin/tiffimport" import --no-sync --force -o "$work/out.vdoc" "$work/tiled$n.tif" ;;
    tiffcp:*) tiffcp -c none "$work/tiled$n.tif" "$work/out.tif" ;;
  esac
}
# shellcheck disable=SC2046
shuffled_rounds "$rounds" "$work/times" run_job $(for n in $tilings; do echo "import:$n" "tiffcp:$n"; done)

ms_of() { awk -v j="$1" '$1 == j { printf "%.6f\n", ($3 - $2) * 1e3 }' "$work/times" | median; }
peak() { /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 && cat "$work/rss"; }

echo "== the page tiled N x N, core $core, medians of $rounds rounds; peak resident memory in KiB"
printf "%-6s %-14s %10s %10s %7s %12s %12s %12s\n" tiling pixels import_ms tiffcp_ms ratio ms_per_Mpx import_KiB tiffcp_KiB
for n in $tilings; do
  file=$work/tiled$n.tif
  size=$(tiffinfo "$file" 2>/dev/null | awk '/Image Width/ { print $3 "x" $6; exit }')
  megapixels=$(echo "$size" | awk -Fx '{ printf "%.3f", $1 * $2 / 1e6 }')
  ours=$(ms_of "import:$n")
  theirs=$(ms_of "tiffcp:$n")
  ours_kib=$(peak "$bin/tiffimport" import --no-sync --force -o "$work/out.vdoc" "$file")
  theirs_kib=$(peak tiffcp -c none "$file" "$work/out.tif")
  awk -v n="$n" -v s="$size" -v mp="$megapixels" -v a="$ours" -v b="$theirs" -v ra="$ours_kib" -v rb="$theirs_kib" \
    'BEGIN { printf "%-6s %-14s %10.2f %10.2f %7.2f %12.2f %12d %12d\n", n "x" n, s, a, b, a / b, a / mp, ra, rb }'
done
