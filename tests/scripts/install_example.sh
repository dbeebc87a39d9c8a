#!/usr/bin/env bash
# Installs a built tree into a fresh temporary prefix and checks that a host
# application can be built against the installation, both with CMake
# (find_package(tiffimport)) and with pkg-config (velmora.pc), and that it
# imports a sample image through the installed filter module.
#
#   tests/scripts/install_example.sh [BUILD_DIR]     (default: build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
sample="$root/examples/samples/sample-rgb.tif"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

say() { echo "install_example: $*"; }
fail() { echo "install_example: FAILED: $*" >&2; exit 1; }
# shellcheck source=example_checks.sh
. "$root/tests/scripts/example_checks.sh"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$libdir" ] || fail "$build is not a configured build folder"

step_install() {
  say "installing $build into $prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  local f
  for f in "$libdir/libvelmora.so.1" include/tiffimport/host/host_services.h include/tiffimport/host/document_records.h \
           include/tiffimport/velmora/velmora.h include/tiffimport/import/import_tiff.h \
           "$libdir/cmake/tiffimport/tiffimportConfig.cmake" \
           "$libdir/pkgconfig/velmora.pc" "$libdir/tiffimport/tiffimport-filter.so"; do
    [ -e "$prefix/$f" ] || fail "the installation lacks $f"
  done
  "$prefix/bin/tiffimport" --version >/dev/null || fail "the installed tiffimport does not run"
}

step_cmake_example() {
  say "building the example with find_package(tiffimport)"
  build_cmake_example "$tmp/example" -DCMAKE_PREFIX_PATH="$prefix"
}

step_pkgconfig_example() {
  say "building the example with pkg-config velmora"
  PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" build_pkgconfig_example "$tmp/example-pc"
}

# The installed tree still works once moved: the binaries find each other
# relative to themselves.
step_moved_prefix() {
  say "moving the installation and running the example against it"
  mv "$prefix" "$tmp/moved"
  # velmora.pc names the prefix it was installed into: pkg-config takes it
  # from the file's new place when asked to.
  PKG_CONFIG="pkg-config --define-prefix" PKG_CONFIG_PATH="$tmp/moved/$libdir/pkgconfig" \
    build_pkgconfig_example "$tmp/example-moved"
  "$tmp/moved/bin/tiffimport" import -o "$tmp/moved.vdoc" "$sample" >/dev/null 2>&1 \
    || fail "the moved tiffimport does not import $sample"
  # The program loads the converter only when a page needs it, so only
  # converting a refused page shows that it finds the installed one.
  local refused="$root/../shared/corpus/hopper_lzw.tif"
  if [ -e "$tmp/moved/$libdir/libtiffconvert.so.1" ] && [ -e "$refused" ]; then
    "$tmp/moved/bin/tiffimport" import --convert -o "$tmp/converted.vdoc" "$refused" >/dev/null 2>&1 \
      || fail "the moved tiffimport does not convert $refused"
  fi
}

steps=(step_install step_cmake_example step_pkgconfig_example step_moved_prefix)
for step in "${steps[@]}"; do "$step"; done
say "passed"
