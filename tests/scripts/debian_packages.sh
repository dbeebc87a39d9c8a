#!/usr/bin/env bash
# Builds the Debian packages (the deb preset), checks them with lintian, and
# installs them into the system: the installed tiffimport imports a sample,
# and the example host builds against the system installation with CMake
# and with pkg-config and imports it too.  The packages are removed again
# whatever happens.  Installing needs root (sudo is used otherwise).
#
#   tests/scripts/debian_packages.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
sample="$root/examples/samples/sample-rgb.tif"
packages_dir="$root/build/packages"
# The packages every build makes; a build with libtiff adds the converter's.
required=(libvelmora1 libvelmora-dev tiffimport)
names=()

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-deb.XXXXXX")
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    $sudo dpkg --purge "${names[@]}" >/dev/null || echo "debian_packages: could not remove ${names[*]}" >&2
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

say() { echo "debian_packages: $*"; }
fail() { echo "debian_packages: FAILED: $*" >&2; exit 1; }
# shellcheck source=example_checks.sh
. "$root/tests/scripts/example_checks.sh"

version=$(sed -n 's/^project(tiffimport VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)
debs=()

step_build() {
  say "building the packages"
  rm -f "$packages_dir"/*.deb
  cmake --workflow --preset deb >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; fail "cmake --workflow --preset deb"; }
  local deb name
  for name in "${required[@]}"; do
    [ -f "$packages_dir/${name}_${version}-1_${arch}.deb" ] || fail "no package ${name}_${version}-1_${arch}.deb"
  done
  for deb in "$packages_dir"/*_"$version"-1_"$arch".deb; do
    debs+=("$deb")
    names+=("$(dpkg-deb -f "$deb" Package)")
  done
  say "built ${names[*]}"
}

step_lintian() {
  say "lintian"
  # Warnings are listed (README, Install, says why each is left); an error fails.
  local status=0
  lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$tmp/lintian.log" 2>&1 || status=$?
  grep -v "running with root privileges" "$tmp/lintian.log" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors on the packages"
}

# Each package carries the project's version (the installed program and
# velmora.pc are checked once installed); each library's package carries the
# shlibs line the build offered dpkg-shlibdeps, by which the program depends
# on it.
step_versions() {
  local deb shlibs offered="$root/build/deb/debian/shlibs-offered/DEBIAN/shlibs"
  for deb in "${debs[@]}"; do
    [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$deb has version $(dpkg-deb -f "$deb" Version)"
    shlibs=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs 2>/dev/null) || continue
    grep -qxF "$shlibs" "$offered" || fail "$deb has the shlibs line '$shlibs', which the build did not offer dpkg-shlibdeps"
  done
  local program="$packages_dir/tiffimport_${version}-1_${arch}.deb"
  dpkg-deb -f "$program" Depends | grep -qF "libvelmora1 (>= $version-1)" \
    || fail "tiffimport does not depend on libvelmora1 (>= $version-1): $(dpkg-deb -f "$program" Depends)"
  # render loads libpng at run time, unseen by dpkg-shlibdeps: recommended.
  dpkg-deb -f "$program" Recommends | tr ',' '\n' | grep -qx ' *libpng16-16' \
    || fail "tiffimport does not recommend libpng16-16: $(dpkg-deb -f "$program" Recommends)"
  # velmora.pc names /usr, with Debian's multiarch library folder.
  local pc multiarch
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  pc=$(dpkg-deb --fsys-tarfile "$packages_dir/libvelmora-dev_${version}-1_${arch}.deb" | tar -xO "./usr/lib/$multiarch/pkgconfig/velmora.pc") \
    || fail "libvelmora-dev has no /usr/lib/$multiarch/pkgconfig/velmora.pc"
  grep -qx 'prefix=/usr' <<<"$pc" || fail "velmora.pc of libvelmora-dev does not say prefix=/usr"
  grep -qxF "libdir=\${prefix}/lib/$multiarch" <<<"$pc" || fail "velmora.pc of libvelmora-dev has another libdir"
}

step_install() {
  say "installing ${names[*]}"
  for name in "${names[@]}"; do
    ! dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" \
      || fail "$name is installed already; remove it first (dpkg --purge $name)"
  done
  installed=1
  $sudo dpkg -i "${debs[@]}" >/dev/null || fail "dpkg -i ${debs[*]}"
  [ "$(/usr/bin/tiffimport --version)" = "tiffimport $version" ] || fail "/usr/bin/tiffimport --version: $(/usr/bin/tiffimport --version)"
  [ "$(pkg-config --modversion velmora)" = "$version" ] || fail "pkg-config --modversion velmora"
  /usr/bin/tiffimport --version --verbose | grep -q '^libpng: 1\.6' \
    || fail "/usr/bin/tiffimport --version --verbose does not find libpng: $(/usr/bin/tiffimport --version --verbose)"
  /usr/bin/tiffimport import -o "$tmp/system.vdoc" "$sample" >/dev/null 2>&1 || fail "/usr/bin/tiffimport does not import $sample"
  [ -f /usr/share/man/man1/tiffimport.1.gz ] || fail "the manual page is not installed"
  # The program opens the converter only for a page that needs it, so only a
  # converted page shows that the installed program finds it.
  if printf '%s\n' "${names[@]}" | grep -qx libtiffconvert1; then
    dpkg-deb -f "$packages_dir/tiffimport_${version}-1_${arch}.deb" Recommends | grep -qF "libtiffconvert1 (= $version-1)" \
      || fail "tiffimport does not recommend libtiffconvert1 (= $version-1)"
    /usr/bin/tiffimport import --convert -o "$tmp/converted.vdoc" "$root/../shared/corpus/hopper_lzw.tif" >/dev/null 2>&1 \
      || fail "/usr/bin/tiffimport --convert does not import hopper_lzw.tif"
  fi
}

step_cmake_example() {
  say "building the example with find_package(tiffimport) against the system"
  build_cmake_example "$tmp/example" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
}

step_pkgconfig_example() {
  say "building the example with pkg-config velmora against the system"
  PKG_CONFIG_PATH="" build_pkgconfig_example "$tmp/example-pc"
}

step_remove() {
  say "removing ${names[*]}"
  $sudo dpkg --purge "${names[@]}" >/dev/null || fail "dpkg --purge ${names[*]}"
  installed=0
  [ ! -e /usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH)"/libvelmora.so.1 ] || fail "libvelmora.so.1 is left after removal"
}

steps=(step_build step_lintian step_versions step_install step_cmake_example step_pkgconfig_example step_remove)
for step in "${steps[@]}"; do "$step"; done
say "passed"
