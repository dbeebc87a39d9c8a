#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time from a seed corpus of the shared TIFF files and the inputs
# kept in fuzz/regressions/.  A crash, a leak, a sanitizer report or a
# timeout fails the run.  What a run finds is kept, never deleted with the
# work folder: libFuzzer writes the input as crash-*, leak-*, timeout-* or
# oom-* into build/fuzz/findings/<target>/; once mended, move it into
# fuzz/regressions/<target>/, which ctest replays in every build.
#   tests/scripts/fuzz_short.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_import fuzz_modified_huffman fuzz_document fuzz_convert_page

findings=$PWD/build/fuzz/findings
work=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/import" "$work/modified_huffman" "$work/document"
cp ../shared/corpus/*.tif ../shared/corpus/*.tiff ../shared/corpus/*.TIFF "$work/import/"
# The decoder's input: two bytes of width, one of height, one of row slack,
# then the stream; seeds are the strips of the real fax pages.
python3 fuzz/make_mh_seeds.py "$work/modified_huffman"
# Documents as the import writes them, one of each pixel format and a
# damaged band.
python3 fuzz/make_document_seeds.py "$work/document"

status=0
for target in import modified_huffman document convert_page; do
  mkdir -p "$findings/$target"
  seeds=("$work/$target")
  [ "$target" = convert_page ] && seeds=("$work/import")  # the same TIFF files
  [ -d "fuzz/regressions/$target" ] && seeds+=("$PWD/fuzz/regressions/$target")
  echo "fuzz_short: fuzz_$target for ${seconds}s"
  (cd "$work" && "$OLDPWD/build/fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/$target/" \
      "${seeds[@]}" 2>&1 | tail -n 12) || status=1
done
kept=$(find "$findings" -type f | sort)
if [ -n "$kept" ]; then
  echo "fuzz_short: inputs kept in $findings:"
  echo "$kept"
fi
exit $status
