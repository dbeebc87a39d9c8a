#!/usr/bin/env bash
# Builds the Windows zip from the cross build (the windows-zip preset),
# unpacks it and checks that it holds what a Windows user and an embedder
# need, and that its tiffimport.exe, run under Wine from the unpacked folder,
# imports a sample through the filter DLL beside it, converts an LZW page
# through the converter and libtiff beside it and renders the page through
# libpng.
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
           bin/libtiffconvert.dll lib/libtiffconvert.dll.a include/tiffimport/tools/convert/tiff_convert.h \
           bin/libtiff.dll bin/libpng16.dll bin/zlib1.dll bin/libjpeg-62.dll \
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

# An LZW page (made with the build machine's tiffcp) is refused by the filter
# and imported through libtiff; render writes it back as a PNG of its size.
step_convert_and_render() {
  say "converting an LZW page and rendering it with the unpacked tiffimport.exe"
  tiffcp -c lzw "$root/examples/samples/sample-rgb.tif" "$tmp/lzw.tif" || fail "tiffcp -c lzw"
  (cd "$tmp" && wine "$top/bin/tiffimport.exe" info lzw.tif) >"$tmp/info.log" 2>&1 || true
  grep -q "imports through libtiff (LZW" "$tmp/info.log" || { cat "$tmp/info.log" >&2; fail "info does not say the page imports through libtiff"; }
  (cd "$tmp" && wine "$top/bin/tiffimport.exe" import --convert -o lzw.vdoc lzw.tif) >"$tmp/convert.log" 2>&1 \
    || { cat "$tmp/convert.log" >&2; fail "tiffimport.exe import --convert lzw.tif"; }
  (cd "$tmp" && wine "$top/bin/tiffimport.exe" render -o lzw.png lzw.vdoc) >"$tmp/render.log" 2>&1 \
    || { cat "$tmp/render.log" >&2; fail "tiffimport.exe render"; }
  [ "$(od -An -tx1 -N8 "$tmp/lzw.png" | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "lzw.png is no PNG"
  # IHDR: width and height, big-endian, at bytes 16 to 23.
  [ "$(od -An -tx1 -j16 -N8 "$tmp/lzw.png" | tr -d ' ')" = "0000006000000040" ] || fail "lzw.png is not 96 x 64"
  (cd "$tmp" && wine "$top/bin/tiffimport.exe" --version --verbose) >"$tmp/version.log" 2>&1 || fail "--version --verbose"
  grep -q "^libpng: 1\.6" "$tmp/version.log" && grep -q "^converter: libtiffconvert.dll .*(libtiff 4\." "$tmp/version.log" \
    || { cat "$tmp/version.log" >&2; fail "--version --verbose does not name libpng and the converter"; }
}

steps=(step_build step_contents step_import step_convert_and_render)
for step in "${steps[@]}"; do "$step"; done
say "passed"
