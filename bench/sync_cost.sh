#!/usr/bin/env bash
# What making documents durable costs: each import into a new document and
# each append, with the fsyncs (the default) and with --no-sync.
#
#   bench/sync_cost.sh [PAGE]     PAGE defaults to ../shared/bench/form-a4-mh.tif
#
# Uses the release build (build/release/bin, or TIFFIMPORT_BIN) and hyperfine.
# The folder measured in is TMPDIR's file system unless SYNC_DIR names another
# (fsync costs most on a real disk, little on tmpfs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/median.sh
source "$root/bench/median.sh"
bin=${TIFFIMPORT_BIN:-$root/build/release/bin}
page=${1:-$root/../shared/bench/form-a4-mh.tif}
need_commands sync_cost.sh "" hyperfine "$bin/tiffimport"
work=$(mktemp -d "${SYNC_DIR:-${TMPDIR:-/tmp}}/sync-cost-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bin/tiffimport" import -o base.vdoc "$page" 2>/dev/null >/dev/null
hyperfine --warmup 3 --runs "${RUNS:-30}" -N \
  --prepare "rm -f $work/new.vdoc" \
  -n "new document" "$bin/tiffimport import -o $work/new.vdoc $page" \
  -n "new document, --no-sync" "$bin/tiffimport import --no-sync -o $work/new.vdoc $page"
hyperfine --warmup 3 --runs "${RUNS:-30}" -N \
  --prepare "cp $work/base.vdoc $work/app.vdoc" \
  -n "append" "$bin/tiffimport import --append -o $work/app.vdoc $page" \
  -n "append, --no-sync" "$bin/tiffimport import --append --no-sync -o $work/app.vdoc $page"
