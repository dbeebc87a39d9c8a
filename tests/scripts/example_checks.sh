# Checks of the example host application, shared by install_example.sh and
# debian_packages.sh (sourced; they set `tmp`, `sample`, `fail` first).
example="$root/examples/host_application"
# The programs must find velmora by what the installation gives them alone.
unset LD_LIBRARY_PATH

# Runs a host application on the sample and checks that it reports status 0
# and that the new document begins with the leading word 01 00.
check_import() {
  local app=$1 document=$2
  local output
  output=$("$app" "$sample" "$document" 2>"$document.log") \
    || { cat "$document.log" >&2; fail "$app exited with an error on $sample"; }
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

# Builds the example with find_package(tiffimport) (extra arguments go to
# the configure step) into the folder given, then imports the sample.
build_cmake_example() {
  local out=$1; shift
  cmake -S "$example" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null \
    || fail "configuring the example with find_package(tiffimport)"
  cmake --build "$out" >/dev/null || fail "building the example with CMake"
  check_import "$out/host_application" "$out/cmake.vdoc"
  check_missing_source "$out/host_application"
}

# Builds the example with its Makefile, which asks pkg-config for velmora's
# flags and the module's path, then imports the sample: `pkg-config --libs`
# must be enough for the program to run.
build_pkgconfig_example() {
  local out=$1
  make -s -C "$example" OUT="$out" >/dev/null || fail "building the example with pkg-config velmora"
  check_import "$out/host_application" "$out/pkgconfig.vdoc"
}
