#!/usr/bin/env bash
# Whole-process comparison of the import with libtiff's tiffcp (and
# ImageMagick's convert, when it is installed) on the same pages, the
# throughput of a batch on three cores against one, then the peak resident
# memory of importing a very large compression-2 page (and a
# smaller one, to show that it does not grow with the page) against tiffcp
# on the same files.
#
#   bench/compare.sh [PAGE...]   PAGE defaults to the form and the dithered
#                                photo of ../shared/bench
#   COMPARE_PAGES_ONLY=1 bench/compare.sh PAGE...   the pages only
#
# Every command runs pinned to one core (COMPARE_CORE, default the last
# one), the commands of each round in a new random order, so that a slow
# stretch of a shared machine falls on all of them alike; the figures are
# medians of COMPARE_ROUNDS rounds (default 41).
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN); needs
# tiffcp (libtiff-tools), taskset (util-linux) and /usr/bin/time (time),
# which `./build.sh bench` installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
core=${COMPARE_CORE:-$(($(nproc) - 1))}
rounds=${COMPARE_ROUNDS:-41}
if [ $# -eq 0 ]; then
  set -- "$root/../shared/bench/form-a4-mh.tif" "$root/../shared/bench/photo-dither-fine-mh.tif"
fi

# The script pins itself, so that every command it starts runs on that core
# without a taskset process of its own to time.
if [ -z "${COMPARE_PINNED:-}" ] && command -v taskset >/dev/null 2>&1; then
  # The pinned run sees one processor, so it is told the core chosen here.
  COMPARE_PINNED=1 COMPARE_CORE=$core exec taskset -c "$core" "$0" "$@"
fi

need_commands compare.sh "build the release preset; ./build.sh bench installs the tools" tiffcp taskset /usr/bin/time "$bin/tiffimport" "$bin/make_tiled_page"
magick=
if convert -version 2>/dev/null | grep -q ImageMagick; then magick=convert; fi

# tiffcp does not wait for its output to reach the disk; the import is
# timed alike (--no-sync) where the program has the option.
nosync=
if "$bin/tiffimport" import --help 2>&1 | grep -q -- --no-sync; then nosync=--no-sync; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work   # the import's temporary file goes there too

# Runs each command of the page once per round, in a shuffled order, and
# appends "name seconds" lines to $work/times.
time_page() {
  local page=$1 names=(tiffimport "tiffcp -c none") round name start end
  [ -n "$magick" ] && names+=(convert)
  : >"$work/times"
  for ((round = 0; round <= rounds; ++round)); do
    for name in $(printf '%s\n' "${names[@]// /_}" | shuf); do
      start=$EPOCHREALTIME
      case $name in
        tiffimport) "$bin/tiffimport" import $nosync --force -o "$work/out.vdoc" "$page" ;;
        tiffcp_-c_none) tiffcp -c none "$page" "$work/out.tif" ;;
        convert) convert "$page" "$work/out.bmp" ;;
      esac >/dev/null 2>&1
      end=$EPOCHREALTIME
      # Round 0 warms the caches and is not counted.
      [ "$round" -gt 0 ] && echo "$name $start $end" >>"$work/times"
    done
  done
}

# Each round's seconds of one command of the page.
times_of() { awk -v n="$1" '$1 == n { printf "%.6f\n", $3 - $2 }' "$work/times"; }
# The spread of the rounds: the first and third quartiles, in ms.
quartiles() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f to %.2f", v[int(NR / 4) + 1] * 1e3, v[int((3 * NR + 3) / 4)] * 1e3 }'; }

for page in "$@"; do
  echo "== whole process on $(basename "$page"), core $core, median of $rounds rounds"
  time_page "$page"
  for name in tiffimport tiffcp_-c_none convert; do
    grep -q "^$name " "$work/times" || continue
    times_of "$name" | median >"$work/median-$name"
    echo "$name: middle half of the rounds $(times_of "$name" | quartiles) ms"
  done
  ours=$(cat "$work/median-tiffimport")
  cp_ms=$(cat "$work/median-tiffcp_-c_none")
  awk -v t="$ours" -v c="$cp_ms" 'BEGIN {
    printf "tiffimport %.2f ms, tiffcp -c none %.2f ms, tiffimport / tiffcp = %.2f\n", t * 1e3, c * 1e3, t / c }'
  if [ -f "$work/median-convert" ]; then
    awk -v t="$ours" -v m="$(cat "$work/median-convert")" 'BEGIN {
      printf "convert %.2f ms, tiffimport / convert = %.2f\n", m * 1e3, t / m }'
  fi
  rm -f "$work"/median-*
  echo
done

# COMPARE_PAGES_ONLY=1 stops here, for the pages alone (such as the
# converted ones of bench/convert_speed.sh).
[ -n "${COMPARE_PAGES_ONLY:-}" ] && exit 0

# A batch of the first page, one document per copy: its throughput on three
# cores (COMPARE_BATCH_CORES) against one, the commands of each round in a
# random order, medians of COMPARE_BATCH_ROUNDS rounds (default 11).
batch_cores=${COMPARE_BATCH_CORES:-$((core - 2)),$((core - 1)),$core}
batch_rounds=${COMPARE_BATCH_ROUNDS:-11}
mkdir -p "$work/batch"
for i in $(seq 1 30); do cp "$1" "$work/batch/page$i.tif"; done
echo "== batch of 30 x $(basename "$1"): --jobs 3 on cores $batch_cores against --jobs 1 on core $core"
: >"$work/batch-times"
for ((round = 0; round <= batch_rounds; ++round)); do
  for jobs in $(printf '1\n3\n' | shuf); do
    cores=$core
    [ "$jobs" = 3 ] && cores=$batch_cores
    rm -rf "$work/batch-out"
    start=$EPOCHREALTIME
    taskset -c "$cores" "$bin/tiffimport" import $nosync --jobs "$jobs" --out-dir "$work/batch-out" "$work"/batch/*.tif >/dev/null 2>&1
    end=$EPOCHREALTIME
    [ "$round" -gt 0 ] && echo "$jobs $start $end" >>"$work/batch-times"
  done
done
one=$(awk '$1 == 1 { printf "%.6f\n", $3 - $2 }' "$work/batch-times" | median)
three=$(awk '$1 == 3 { printf "%.6f\n", $3 - $2 }' "$work/batch-times" | median)
awk -v a="$one" -v b="$three" 'BEGIN {
  printf "one core %.1f ms, three cores %.1f ms: %.2f x the throughput\n\n", a * 1e3, b * 1e3, a / b }'

# A very large page, made from the first one by tiling it 6 x 5 (14718 x
# 16845 pixels for the A4 form), and a smaller one tiled 2 x 2.
echo "== peak resident memory (KiB)"
"$bin/make_tiled_page" "$1" "$work/large.tif" 6 5
"$bin/make_tiled_page" "$1" "$work/small.tif" 2 2
peak() { /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 && cat "$work/rss"; }
printf "%-10s %-28s %12s %16s\n" page size tiffimport "tiffcp -c none"
for name in large small; do
  file=$work/$name.tif
  size=$(tiffinfo "$file" 2>/dev/null | awk '/Image Width/ { print $3 " x " $6; exit }')
  ours=$(peak "$bin/tiffimport" import $nosync --force -o "$work/$name.vdoc" "$file")
  theirs=$(peak tiffcp -c none "$file" "$work/$name-none.tif")
  printf "%-10s %-28s %12s %16s\n" "$name" "$size" "$ours" "$theirs"
done
