#!/usr/bin/env bash
# The whole process of `tiffimport info` on files of 100 pages: the A4 form
# as compression 2 (the filter decodes each page), uncompressed (each page's
# strips read), as LZW (each page converted through libtiff), and the 96 x 64
# sample uncompressed and as LZW (where what each page costs beside its
# pixels shows); `tiffinfo` of each beside it.  Every build named runs in the
# same rounds, pinned to one core, in a new random order each round; medians
# of INFO_ROUNDS rounds (default 11).
#
#   bench/info_pages.sh [NAME=BIN_FOLDER ...]
#
# Without arguments the release build (build/release/bin, or TIFFIMPORT_BIN)
# runs alone; name several folders (each with its bin/tiffimport beside its
# lib/) to set builds side by side: bench/info_pages.sh old=/tmp/old/bin
# new=build/release/bin.  Needs tiffcp, tiffinfo and taskset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
core=${INFO_CORE:-$(($(nproc) - 1))}
rounds=${INFO_ROUNDS:-11}
form=$root/../shared/bench/form-a4-mh.tif
sample=$root/examples/samples/sample-bilevel.tif

if [ -z "${INFO_PINNED:-}" ] && command -v taskset >/dev/null 2>&1; then
  INFO_PINNED=1 INFO_CORE=$core exec taskset -c "$core" "$0" "$@"
fi
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=("tiffimport=${TIFFIMPORT_BIN:-$root/build/release/bin}")
need_commands info_pages.sh "./build.sh bench installs it" tiffcp tiffinfo
for build in "${builds[@]}"; do
  if [ ! -x "${build#*=}/tiffimport" ]; then
    echo "info_pages.sh: no tiffimport in ${build#*=} (build the release preset)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work
hundred() { for _ in $(seq 100); do echo "$1"; done; }
tiffcp -c none "$form" "$work/form-none.tif"
# shellcheck disable=SC2046
{
  tiffcp $(hundred "$form") "$work/form-mh-100.tif"
  tiffcp $(hundred "$work/form-none.tif") "$work/form-none-100.tif"
  tiffcp -c lzw $(hundred "$work/form-none.tif") "$work/form-lzw-100.tif"
  tiffcp $(hundred "$sample") "$work/sample-100.tif"
  tiffcp -c lzw $(hundred "$sample") "$work/sample-lzw-100.tif"
}
files="form-mh-100 form-none-100 form-lzw-100 sample-100 sample-lzw-100"

: >"$work/times"
# One job: NAME:FILE, NAME a build or tiffinfo.
run_job() {
  local name=${1%%:*} file=$work/${1#*:}.tif build
  if [ "$name" = tiffinfo ]; then
    tiffinfo "$file"
    return
  fi
  for build in "${builds[@]}"; do
    if [ "${build%%=*}" = "$name" ]; then "${build#*=}/tiffimport" info "$file"; fi
  done
}
jobs=()
for f in $files; do
  for build in "${builds[@]}"; do jobs+=("${build%%=*}:$f"); done
  jobs+=("tiffinfo:$f")
done
shuffled_rounds "$rounds" "$work/times" run_job "${jobs[@]}"

ms_of() { awk -v j="$1" '$1 == j { printf "%.6f\n", ($3 - $2) * 1e3 }' "$work/times" | median; }

echo "== tiffimport info of 100 pages, core $core, medians of $rounds rounds, ms"
printf "%-16s" file
for build in "${builds[@]}"; do printf " %12s" "${build%%=*}"; done
printf " %12s\n" tiffinfo
for f in $files; do
  printf "%-16s" "$f"
  for build in "${builds[@]}"; do printf " %12.2f" "$(ms_of "${build%%=*}:$f")"; done
  printf " %12.2f\n" "$(ms_of "tiffinfo:$f")"
done
