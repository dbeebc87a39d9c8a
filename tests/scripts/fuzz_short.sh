#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time from a seed corpus and the inputs kept in fuzz/regressions/.
# The targets that read TIFF files start from every file of ../shared/corpus
# and ../shared/bench at its full size (inputs may grow to the largest of
# them).  A crash, a leak, a sanitizer report or a timeout fails the run.
# What a run finds is kept, never deleted with the work folder: libFuzzer
# writes the input as crash-*, leak-*, timeout-* or oom-* into
# build/fuzz/findings/<target>/; once mended, move it into
# fuzz/regressions/<target>/, which ctest replays in every build.
#   tests/scripts/fuzz_short.sh [SECONDS]   (each target runs that long)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
targets=(import modified_huffman document convert_page pages info text_inputs beside_document)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}"

findings=$PWD/build/fuzz/findings
work=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tiff" "$work/modified_huffman" "$work/document"
find ../shared/corpus ../shared/bench -type f \( -iname '*.tif' -o -iname '*.tiff' \) -exec cp {} "$work/tiff/" \;
largest=$(find "$work/tiff" -type f -printf '%s\n' | sort -n | tail -n 1)
# The decoder's input: two bytes of width, one of height, one of row slack,
# then the stream; seeds are the strips of the real fax pages.
python3 fuzz/make_mh_seeds.py "$work/modified_huffman"
# Documents as the import writes them, one of each pixel format and a
# damaged band.
python3 fuzz/make_document_seeds.py "$work/document"
# File lists, --pages, journal lines, command lines; what lies beside a
# document.
python3 fuzz/make_text_seeds.py "$work/text_inputs" "$work/beside_document"

# The targets run side by side, as many at once as there are cores, each
# into its own log, printed in order once all have ended.
run_target() {
  local target=$1 seeds max_len
  case $target in
    import | convert_page | pages | info) seeds=("$work/tiff") max_len=$largest ;;
    *) seeds=("$work/$target") max_len=65536 ;;
  esac
  [ -d "fuzz/regressions/$target" ] && seeds+=("$PWD/fuzz/regressions/$target")
  echo "fuzz_short: fuzz_$target for ${seconds}s"
  (cd "$work" && "$OLDPWD/build/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/$target/" \
      "${seeds[@]}" 2>&1 | tail -n 12) || echo failed >"$work/$target.failed"
}
jobs=$(nproc)
for target in "${targets[@]}"; do
  mkdir -p "$findings/$target"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$target" >"$work/$target.log" 2>&1 &
done
wait
status=0
for target in "${targets[@]}"; do
  cat "$work/$target.log"
  [ ! -e "$work/$target.failed" ] || status=1
done
kept=$(find "$findings" -type f | sort)
if [ -n "$kept" ]; then
  echo "fuzz_short: inputs kept in $findings:"
  echo "$kept"
fi
exit $status
