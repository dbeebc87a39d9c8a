#!/usr/bin/env bash
# Builds the Windows zip from the cross build (the windows-zip preset),
# unpacks it and checks that it holds what a Windows user and an embedder
# need, and that its tiffimport.exe, run under Wine from the unpacked folder,
# imports a sample through the filter DLL beside it.
#
#   tests/scripts/windows_zip.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
sample="$root/examples/samples/sample-bilevel.tif"
export WINEDEBUG=-all

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-zip.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
say() { echo "windows_zip: $*"; }
fail() { echo "windows_zip: FAILED: $*" >&2; exit 1; }

version=$(sed -n 's/^project(tiffimport VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="tiffimport-$version-windows-x86_64"
zip="$root/build/packages/$name.zip"
top="$tmp/$name"

step_build() {
  say "building $zip"
  rm -f "$zip"
  cmake --workflow --preset windows-zip >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; fail "cmake --workflow --preset windows-zip"; }
  [ -f "$zip" ] || fail "no $zip"
}

step_contents() {
  say "unpacking"
  unzip -q "$zip" -d "$tmp" || fail "unzip $zip"
  local f
  for f in bin/tiffimport.exe bin/libvelmora.dll lib/libvelmora.dll.a lib/tiffimport/tiffimport-filter.dll \
           include/tiffimport/host/host_services.h include/tiffimport/velmora/velmora.h \
           include/tiffimport/import/import_tiff.h lib/cmake/tiffimport/tiffimportConfig.cmake \
           README.md LICENSE.txt; do
    [ -f "$top/$f" ] || fail "the zip lacks $f"
  done
}

# Run from a folder of its own, so that nothing of the build tree helps.
step_import() {
  say "importing $sample with the unpacked tiffimport.exe under Wine"
  cp "$sample" "$tmp/page.tif"
  local output
  output=$(cd "$tmp" && wine "$top/bin/tiffimport.exe" --version | tr -d '\r') || fail "tiffimport.exe --version"
  [ "$output" = "tiffimport $version" ] || fail "tiffimport.exe --version printed '$output'"
  (cd "$tmp" && wine "$top/bin/tiffimport.exe" import -o page.vdoc page.tif) >"$tmp/import.log" 2>&1 \
    || { cat "$tmp/import.log" >&2; fail "tiffimport.exe import"; }
  [ "$(od -An -tx1 -N2 "$tmp/page.vdoc" | tr -d ' ')" = "0100" ] || fail "page.vdoc does not begin with 01 00"
  (cd "$tmp" && wine "$top/bin/tiffimport.exe" list page.vdoc) >"$tmp/list.log" 2>&1 \
    || { cat "$tmp/list.log" >&2; fail "tiffimport.exe list"; }
}

steps=(step_build step_contents step_import)
for step in "${steps[@]}"; do "$step"; done
say "passed"
