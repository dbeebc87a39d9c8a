#!/usr/bin/env bash
# Builds the libraries a cross build needs for its target (zlib, libjpeg,
# libpng, and libtiff with its zlib, JPEG, libdeflate and LZMA codecs) from
# Debian's source packages, with Debian's patches, into a cache folder keyed
# by target and versions, and prints that folder.  A complete folder is
# used as it is, without the network.
#
#   third_party.sh TOOLCHAIN_FILE CACHE_DIR
#
# The source packages listed in `packages` beside this script are fetched
# with apt-get source through a sources list and state of this cache's own
# (deb-src bookworm main, signatures checked with Debian's archive keyring);
# the system's apt configuration is only read.  zlib, libjpeg, libpng and
# libtiff are shared libraries (libpng and the converter are loaded at run
# time, and a Windows zip carries them as DLLs); libdeflate and liblzma are
# linked into libtiff.  None of their programs, tests or documents is built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(realpath "$1")
mkdir -p "$2"
cache=$(cd "$2" && pwd)
target=$(basename "$toolchain" .cmake)
jobs=${TIFFIMPORT_THIRD_PARTY_JOBS:-$(nproc)}

mapfile -t lines < <(grep -v '^\s*\(#\|$\)' "$here/packages")
# The key changes with any version, the toolchain or the way they are built.
key=$(cat "$here/packages" "$toolchain" "$0" "$here"/*/CMakeLists.txt | sha256sum | cut -c1-12)
prefix=$cache/$target/$key
if [ -f "$prefix/complete" ]; then
  echo "$prefix"
  exit 0
fi

exec 9>"$cache/lock"
flock 9
if [ -f "$prefix/complete" ]; then echo "$prefix"; exit 0; fi

log=$cache/$target/build.log
mkdir -p "$cache/$target"
: >"$log"
fail() {
  echo "third_party.sh: $*; the last lines of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

# ---- Fetching --------------------------------------------------------------
sources=$cache/sources
apt_dir=$cache/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State=$apt_dir/state" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=false")
# As root apt hands downloads to its _apt user, who cannot write here.
[ "$(id -u)" -eq 0 ] && apt_options+=(-o "APT::Sandbox::User=root")

dsc_name() {  # source package, version -> its .dsc file name (no epoch)
  echo "${1}_${2#*:}.dsc"
}

fetch() {
  local wanted=() line name version
  for line in "${lines[@]}"; do
    read -r name version <<<"$line"
    [ -f "$sources/$(dsc_name "$name" "$version")" ] || wanted+=("$name=$version")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  echo "third_party.sh: fetching Debian source packages ${wanted[*]}" >&2
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$sources"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$apt_dir/sources.list"
  apt-get "${apt_options[@]}" update >>"$log" 2>&1 || fail "apt-get update (deb-src bookworm main) failed"
  (cd "$sources" && apt-get "${apt_options[@]}" source --download-only "${wanted[@]}") >>"$log" 2>&1 \
    || fail "apt-get source ${wanted[*]} failed (a version no longer in bookworm? see apt-cache showsrc; the versions are in $here/packages)"
}

# ---- Building --------------------------------------------------------------
work=$cache/$target/work
stage=$prefix.partial
rm -rf "$work" "$stage"
mkdir -p "$work" "$stage"

# The target's toolchain, with the libraries already built here found first.
cat >"$work/toolchain.cmake" <<TOOLCHAIN
include("$toolchain")
list(PREPEND CMAKE_FIND_ROOT_PATH "$stage")
TOOLCHAIN
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=ON
              -DBUILD_TESTING=OFF -DCMAKE_INSTALL_RPATH='$ORIGIN' -Wno-dev)

unpack() {  # source package, version -> prints the unpacked folder
  local dir=$work/src-$1
  dpkg-source -x "$sources/$(dsc_name "$1" "$2")" "$dir" >>"$log" 2>&1 || fail "dpkg-source -x $(dsc_name "$1" "$2")"
  echo "$dir"
}

cmake_package() {  # name, source folder, targets to build ("" = all), options...
  local name=$1 src=$2 targets=$3
  shift 3
  local bin=$work/build-$name
  cmake -S "$src" -B "$bin" "${cmake_common[@]}" "$@" >>"$log" 2>&1 || fail "configuring $name"
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$bin" -j "$jobs" --target $targets >>"$log" 2>&1 || fail "building $name"
  else
    cmake --build "$bin" -j "$jobs" >>"$log" 2>&1 || fail "building $name"
  fi
}

install_package() {  # name
  cmake --install "$work/build-$1" >>"$log" 2>&1 || fail "installing $1"
}

build() {  # source package, version
  local name=$1 src
  src=$(unpack "$1" "$2")
  echo "third_party.sh: building $name $2 for $target" >&2
  case $name in
    zlib)
      cp "$here/zlib/CMakeLists.txt" "$src/"
      cmake_package zlib "$src" ""
      install_package zlib
      ;;
    libjpeg-turbo)
      # Its install rule takes the programs too: the library alone is built
      # and put in place.
      cmake_package jpeg "$src" jpeg -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
      mkdir -p "$stage/include" "$stage/lib" "$stage/bin"
      cp "$src/jpeglib.h" "$src/jerror.h" "$src/jmorecfg.h" "$work/build-jpeg/jconfig.h" "$stage/include/"
      find "$work/build-jpeg" \( -name 'libjpeg.dll.a' -o -name 'libjpeg.so*' \) -exec cp -P {} "$stage/lib/" \;
      find "$work/build-jpeg" -name 'libjpeg-*.dll' -exec cp {} "$stage/bin/" \;
      ;;
    libpng1.6)
      cmake_package png "$src" "" -DPNG_STATIC=OFF -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
      install_package png
      ;;
    libdeflate)
      cp "$here/libdeflate/CMakeLists.txt" "$src/"
      cmake_package deflate "$src" ""
      install_package deflate
      ;;
    xz-utils)
      # HAVE_GETOPT_LONG off: the xz and xzdec programs are not built.
      cmake_package lzma "$src" "" -DBUILD_SHARED_LIBS=OFF -DHAVE_GETOPT_LONG=OFF
      install_package lzma
      ;;
    tiff)
      cmake_package tiff "$src" "" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
        -Dcxx=OFF -Dwin32-io=OFF -Dzlib=ON -Djpeg=ON -Dlibdeflate=ON -Dlzma=ON \
        -Dzstd=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dsphinx=OFF
      install_package tiff
      ;;
    *) fail "no build recipe for $name" ;;
  esac
}

fetch
for line in "${lines[@]}"; do
  read -r name version <<<"$line"
  started=$SECONDS
  build "$name" "$version"
  echo "third_party.sh: $name took $((SECONDS - started)) s" >>"$log"
done

# The shared libraries without their symbol tables, with the target's strip
# (from the toolchain, as CMake found it): a Windows zip carries them.
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$work/build-tiff/CMakeCache.txt")
find "$stage" \( -name '*.dll' -o -name '*.so*' \) -type f -exec "${strip:-strip}" --strip-unneeded {} + >>"$log" 2>&1 \
  || fail "stripping the libraries"

printf '%s\n' "${lines[@]}" >"$stage/versions"
touch "$stage/complete"
rm -rf "$prefix" "$work"
mv "$stage" "$prefix"
echo "$prefix"
