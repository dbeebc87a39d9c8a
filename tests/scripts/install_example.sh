#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks that a host
# application can be built against the installation, both with CMake
# (find_package(tiffimport)) and with plain g++ and pkg-config (velmora.pc),
# and that it imports a sample image through the installed filter module.
#
#   tests/scripts/install_example.sh [BUILD_DIR]     (default: build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
example="$root/examples/host_application"
sample="$root/examples/samples/sample-rgb.tif"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

say() { echo "install_example: $*"; }
fail() { echo "install_example: FAILED: $*" >&2; exit 1; }

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$libdir" ] || fail "$build is not a configured build folder"

# Runs a host application on the sample and checks that it reports status 0
# and that the new document begins with the leading word 01 00.
check_import() {
  local app=$1 document=$2
  local output
  output=$("$app" "$sample" "$document") || fail "$app exited with $? on $sample"
  [ "$output" = "status 0x0000" ] || fail "$app printed '$output', expected 'status 0x0000'"
  local lead
  lead=$(od -An -tx1 -N2 "$document" | tr -d ' ')
  [ "$lead" = "0100" ] || fail "$document begins with '$lead', expected 01 00"
}

# A failure must come back as exit status 1 with the host's status: here
# the host's "file not found" (0x0101).
check_missing_source() {
  local app=$1
  local output status=0
  output=$("$app" "$tmp/no-such.tif" "$tmp/missing.vdoc" 2>/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$app exited with $status on a missing file, expected 1"
  [ "$output" = "status 0x0101" ] || fail "$app printed '$output' on a missing file"
}

step_install() {
  say "installing $build into $prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  local f
  for f in "$libdir/libvelmora.so.1" include/host/host_services.h include/velmora/velmora.h \
           include/import/import_tiff.h "$libdir/cmake/tiffimport/tiffimportConfig.cmake" \
           "$libdir/pkgconfig/velmora.pc" "$libdir/tiffimport/tiffimport-filter.so"; do
    [ -e "$prefix/$f" ] || fail "the installation lacks $f"
  done
  "$prefix/bin/tiffimport" --version >/dev/null || fail "the installed tiffimport does not run"
}

step_cmake_example() {
  say "building the example with find_package(tiffimport)"
  cmake -S "$example" -B "$tmp/example" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$tmp/example" >/dev/null
  check_import "$tmp/example/host_application" "$tmp/cmake.vdoc"
  check_missing_source "$tmp/example/host_application"
}

step_pkgconfig_example() {
  say "building the example with g++ and pkg-config velmora"
  export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
  local flags module pclibdir
  flags=$(pkg-config --cflags --libs velmora) || fail "pkg-config --cflags --libs velmora"
  module=$(pkg-config --variable=filtermodule velmora)
  pclibdir=$(pkg-config --variable=libdir velmora)
  [ -f "$module" ] || fail "pkg-config names the filter module '$module', which does not exist"
  # shellcheck disable=SC2086  # the flags are words
  g++ -std=c++20 -Wall -Wextra -Wshadow -Werror -DTIFFIMPORT_FILTER_MODULE="\"$module\"" \
    "$example/main.cpp" -o "$tmp/host_application_pc" $flags -ldl -Wl,-rpath,"$pclibdir"
  check_import "$tmp/host_application_pc" "$tmp/pkgconfig.vdoc"
}

steps=(step_install step_cmake_example step_pkgconfig_example)
for step in "${steps[@]}"; do "$step"; done
say "passed"
