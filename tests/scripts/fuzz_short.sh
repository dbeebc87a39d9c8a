#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a
# bounded time from a seed corpus of the shared TIFF files.  A crash, a leak,
# a sanitizer report or a timeout fails the run; libFuzzer leaves the input
# that caused it as crash-*, leak-* or timeout-* in the work folder.
#   tests/scripts/fuzz_short.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_import fuzz_modified_huffman fuzz_convert_page

work=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/import" "$work/mh"
cp ../shared/corpus/*.tif ../shared/corpus/*.tiff ../shared/corpus/*.TIFF "$work/import/"
# The decoder's input: two bytes of width, one of height, one of row slack,
# then the stream; seeds are the strips of the real fax pages.
python3 fuzz/make_mh_seeds.py "$work/mh"

for target in fuzz_import fuzz_modified_huffman fuzz_convert_page; do
  corpus="$work/import"; [ "$target" = fuzz_modified_huffman ] && corpus="$work/mh"
  echo "fuzz_short: $target for ${seconds}s"
  (cd "$work" && "$OLDPWD/build/fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12)
done
