#!/usr/bin/env bash
# Peak resident memory of `tiffimport import --convert` on a very large page
# (14718 x 16845, the A4 form tiled 6 x 5 times by make_tiled_page) stored
# as the filter refuses it: Group 4 in strips, LZW, Group 4 and LZW in tiles and
# Group 4 upside down (Orientation 3, which goes through a scratch file) --
# and a 7359 x 10107 RGBA page in LZW strips (the form tiled 3 x 3, through
# libtiff's RGBA conversion), against tiffcp -c none on the same files.
#
#   bench/convert_memory.sh [PAGE]   PAGE defaults to ../shared/bench/form-a4-mh.tif
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN); needs tiffcp,
# tiffset, tiff2rgba (libtiff-tools), bc and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
page=${1:-$root/../shared/bench/form-a4-mh.tif}
need_commands convert_memory.sh "build the release preset; install libtiff-tools and time" tiffcp tiffset tiff2rgba bc /usr/bin/time "$bin/tiffimport" "$bin/make_tiled_page"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work   # the converted page goes there too

"$bin/make_tiled_page" "$page" "$work/large.tif" 6 5
tiffcp -c g4 -r 256 "$work/large.tif" "$work/g4-strips.tif"
tiffcp -c lzw -r 256 "$work/large.tif" "$work/lzw-strips.tif"
tiffcp -c g4 -t -w 512 -l 512 "$work/large.tif" "$work/g4-tiles.tif"
tiffcp -c lzw -t -w 512 -l 512 "$work/large.tif" "$work/lzw-tiles.tif"
cp "$work/g4-strips.tif" "$work/g4-upside-down.tif"
tiffset -s 274 3 "$work/g4-upside-down.tif"
"$bin/make_tiled_page" "$page" "$work/mid.tif" 3 3
tiff2rgba -b -c lzw -r 64 "$work/mid.tif" "$work/rgba-lzw.tif"

peak() { /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1 && cat "$work/rss"; }
printf '%-18s %10s %12s %16s\n' file "MiB" "tiffcp MiB" "uncompressed"
for f in g4-strips lzw-strips g4-tiles lzw-tiles g4-upside-down rgba-lzw; do
  rm -f "$work/out.vdoc"
  ours=$(peak "$bin/tiffimport" import --convert -o "$work/out.vdoc" "$work/$f.tif")
  theirs=$(peak tiffcp -c none "$work/$f.tif" "$work/copy.tif")
  left=$(find "$work" -name 'tiffconvert-*' | wc -l)
  printf '%-18s %10.1f %12.1f %16s\n' "$f" "$(echo "$ours / 1024" | bc -l)" "$(echo "$theirs / 1024" | bc -l)" \
    "$(stat -c %s "$work/copy.tif")"
  if [ "$left" -ne 0 ]; then echo "convert_memory.sh: $left converted page(s) left behind" >&2; exit 1; fi
done
