#!/usr/bin/env bash
# Whole-process comparison of the import with libtiff's and ImageMagick's
# tools on the same page, then the peak resident memory of importing a very
# large compression-2 page (and a smaller one, to show that it does not grow
# with the page) against tiffcp on the same files.
#
#   bench/compare.sh [PAGE]     PAGE defaults to ../shared/bench/form-a4-mh.tif
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN); needs
# hyperfine, tiffcp (libtiff-tools), convert (imagemagick) and /usr/bin/time
# (time), which `./build.sh bench` installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
page=${1:-$root/../shared/bench/form-a4-mh.tif}

for need in hyperfine tiffcp convert /usr/bin/time "$bin/tiffimport" "$bin/make_tiled_page"; do
  if ! command -v "$need" >/dev/null 2>&1; then
    echo "compare.sh: $need is missing (build the release preset; ./build.sh bench installs the tools)" >&2
    exit 2
  fi
done
if convert -version 2>/dev/null | grep -q ImageMagick; then :; else
  echo "compare.sh: convert is not ImageMagick's (install imagemagick)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work   # the import's temporary file goes there too

echo "== whole process on $(basename "$page")"
hyperfine --shell=none --warmup 5 --min-runs 40 --export-csv "$work/times.csv" \
  -n tiffimport "$bin/tiffimport import --force -o $work/out.vdoc $page" \
  -n "tiffcp -c none" "tiffcp -c none $page $work/out.tif" \
  -n convert "convert $page $work/out.bmp"

# CSV: command,mean,stddev,median,user,system,min,max (seconds)
awk -F, 'NR > 1 { mean[$1] = $2 }
  END {
    t = mean["tiffimport"]; c = mean["tiffcp -c none"]; m = mean["convert"]
    printf "\ntiffimport %.2f ms, tiffcp -c none %.2f ms, convert %.2f ms\n", t * 1e3, c * 1e3, m * 1e3
    printf "tiffimport / tiffcp -c none = %.2f  (target <= 1.5)\n", t / c
    printf "tiffimport / convert        = %.2f  (target < 0.2)\n", t / m
  }' "$work/times.csv"

# A very large page, made from the real one by tiling it 6 x 5 (14718 x
# 16845 pixels for the A4 form), and a smaller one tiled 2 x 2.
echo
echo "== peak resident memory (KiB)"
"$bin/make_tiled_page" "$page" "$work/large.tif" 6 5
"$bin/make_tiled_page" "$page" "$work/small.tif" 2 2
peak() { /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 && cat "$work/rss"; }
printf "%-10s %-28s %12s %16s\n" page size tiffimport "tiffcp -c none"
for name in large small; do
  file=$work/$name.tif
  size=$(tiffinfo "$file" 2>/dev/null | awk '/Image Width/ { print $3 " x " $6; exit }')
  ours=$(peak "$bin/tiffimport" import --force -o "$work/$name.vdoc" "$file")
  theirs=$(peak tiffcp -c none "$file" "$work/$name-none.tif")
  printf "%-10s %-28s %12s %16s\n" "$name" "$size" "$ours" "$theirs"
done
