#!/usr/bin/env bash
# Builds the project and runs one job:
#   ./build.sh demo      build, then import a sample TIFF into a new document,
#                        list it and render its image to out/sample.png
#   ./build.sh test      build, then run every test: g++, clang with ASan and
#                        UBSan, the Windows DLL under Wine, big-endian s390x
#                        under qemu, ThreadSanitizer, short fuzz runs, the
#                        installed package
#   ./build.sh bench     Release build, then run the benchmarks and the
#                        whole-process comparison (bench/compare.sh)
# Debian packages the build needs are installed first when missing (with sudo
# when not run as root).
set -euo pipefail
cd "$(dirname "$0")"

read -r -a packages < .ci/packages

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build.sh: installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

job=${1:-}
case "$job" in
  demo)
    install_missing "${packages[@]}"
    cmake --preset default >/dev/null
    cmake --build --preset default
    mkdir -p out
    build/default/bin/tiffimport import --force -o out/sample.vdoc examples/samples/sample-rgb.tif
    build/default/bin/tiffimport list out/sample.vdoc
    build/default/bin/tiffimport render -o out/sample.png out/sample.vdoc
    echo "build.sh: the imported image, rendered back from out/sample.vdoc, is $(pwd)/out/sample.png"
    ;;
  test)
    install_missing "${packages[@]}"
    read -r -a cross < .ci/packages-cross
    install_missing "${cross[@]}"
    cmake --workflow --preset default
    cmake --workflow --preset asan
    cmake --workflow --preset windows
    cmake --workflow --preset s390x
    if [ -x tests/scripts/ci_extras.sh ]; then tests/scripts/ci_extras.sh; fi
    ;;
  bench)
    install_missing "${packages[@]}" libtiff-tools time
    cmake --preset release >/dev/null
    # What the benchmarks and compare.sh run, not the test binaries.
    cmake --build --preset release --target tiffimport_bench tiffimport tiff_import_filter make_tiled_page
    # One core, the same as compare.sh, so that both sides of every ratio
    # run alike.
    taskset -c "$(($(nproc) - 1))" build/release/bin/tiffimport_bench \
      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    bench/compare.sh
    ;;
  *)
    echo "usage: ./build.sh demo | test | bench" >&2
    exit 2
    ;;
esac
