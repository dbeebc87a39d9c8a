#!/usr/bin/env bash
# Whole-process time of importing pages the filter refuses and the
# converter rewrites through libtiff, against tiffcp -c none of the same
# files: the A4 form (or PAGE) re-encoded by tiffcp as LZW, Deflate and
# Group 4, and as JPEG (in YCbCr, from its RGB copy by tiff2rgba), and the
# dithered photo as LZW and Group 4.  Measured by bench/compare.sh (pinned,
# shuffled, medians with the middle half of the rounds).
#
#   bench/convert_speed.sh [PAGE]   PAGE defaults to ../shared/bench/form-a4-mh.tif
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN); needs
# tiffcp and tiff2rgba (libtiff-tools) besides what compare.sh needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
page=${1:-$root/../shared/bench/form-a4-mh.tif}
photo=$root/../shared/bench/photo-dither-fine-mh.tif
need_commands convert_speed.sh "install libtiff-tools" tiffcp tiff2rgba

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$page" .tif)
for c in lzw zip g4; do tiffcp -c "$c" "$page" "$work/$name-$c.tif"; done
tiff2rgba -n "$page" "$work/$name-rgb.tif"
# libtiff's JPEG encoder wants strips of a multiple of 16 rows (YCbCr 2 x 2).
tiffcp -c jpeg -r 16 "$work/$name-rgb.tif" "$work/$name-jpeg.tif"
pages=("$work/$name"-{lzw,zip,jpeg,g4}.tif)
if [ -f "$photo" ] && [ $# -eq 0 ]; then
  for c in lzw g4; do tiffcp -c "$c" "$photo" "$work/photo-$c.tif"; done
  pages+=("$work"/photo-{lzw,g4}.tif)
fi
COMPARE_PAGES_ONLY=1 "$root/bench/compare.sh" "${pages[@]}"
