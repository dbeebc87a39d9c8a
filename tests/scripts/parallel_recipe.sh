#!/usr/bin/env bash
# Runs the GNU parallel recipe of docs/batch-imports.md, as written there,
# on a small batch: every good source gets its document, the report has a
# line per source, a failed source makes parallel's exit status non-zero,
# and the same command run again imports nothing twice.
#   parallel_recipe.sh SOURCE_DIR TOOL_DIR SAMPLE_TIFF
# Exits 77 (skipped) when GNU parallel is not installed.
set -euo pipefail
source_dir=$1 tool_dir=$2 sample=$3
command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }

fail() { echo "parallel_recipe: $*" >&2; exit 1; }

# The first sh block after the heading "## GNU parallel".
recipe=$(awk '/^## GNU parallel/ {section = 1} section && /^```sh/ {inside = 1; next}
              inside && /^```/ {exit} inside {print}' "$source_dir/docs/batch-imports.md")
[ -n "$recipe" ] || fail "no recipe found in docs/batch-imports.md"

sample=$(realpath "$sample") tool_dir=$(realpath "$tool_dir")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p scans/a scans/b "scans/with space"
for n in 1 2 3 4 5 6; do cp "$sample" "scans/a/$n.tif"; cp "$sample" "scans/b/$n.tif"; done
cp "$sample" "scans/with space/page.tif"
printf 'II*\0not a directory' > scans/b/broken.tif
export PATH="$tool_dir:$PATH" HOME="$work"   # parallel keeps its state in ~/.parallel

run_recipe() { set +e; bash -c "$recipe" >recipe.out 2>recipe.err; status=$?; set -e; }

run_recipe
[ "$status" -ge 1 ] || fail "parallel exited $status although scans/b/broken.tif fails"
grep -q 'scans/b/broken.tif' recipe.err || fail "the failure is not named: $(cat recipe.err)"
documents=$(find docs -name '*.vdoc' | wc -l)
[ "$documents" -eq 13 ] || fail "$documents documents, not 13"
[ -f "docs/scans/with space/page.vdoc" ] || fail "no document for 'scans/with space/page.tif'"
[ "$(wc -l < report.jsonl)" -eq 14 ] || fail "report.jsonl has $(wc -l < report.jsonl) lines, not 14"
[ "$(grep -c '"status":"imported"' report.jsonl)" -eq 13 ] || fail "not 13 imported lines: $(cat report.jsonl)"
grep -q '"source":"scans/b/broken.tif".*"status":"failed"' report.jsonl || fail "broken.tif not reported failed"

run_recipe
[ "$(wc -l < report.jsonl)" -eq 28 ] || fail "the rerun did not append a line per source"
[ "$(tail -n 14 report.jsonl | grep -c '"status":"skipped"')" -eq 13 ] || fail "the rerun did not skip the documents made"
echo "parallel_recipe: 13 of 14 sources imported; the rerun skipped them"
