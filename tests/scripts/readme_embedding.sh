#!/usr/bin/env bash
# Runs the commands of the README's "Embedding the filter" block as written,
# with only its folders moved into a temporary one (/opt/tiffimport, build/
# and out/ of the examples): the private-prefix paths it gives must be the
# ones `cmake --install --prefix` makes.  Then checks that velmora.pc's
# paths are plain (install_example.sh moves an installation and builds
# against it with `pkg-config --define-prefix`, as the README says).
#
#   tests/scripts/readme_embedding.sh [BUILD_DIR]     (default: build/default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build/default}
cd "$root"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tiffimport-readme.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
say() { echo "readme_embedding: $*"; }
fail() { echo "readme_embedding: FAILED: $*" >&2; exit 1; }

# The first sh block after the heading.
block=$(awk '/^## Embedding the filter/ {on = 1} on && /^```sh/ {inside = 1; next}
             inside && /^```/ {exit} inside {print}' README.md)
[ -n "$block" ] || fail "README.md has no sh block under 'Embedding the filter'"
grep -q -- '--prefix /opt/tiffimport' <<<"$block" || fail "the block no longer installs into /opt/tiffimport"
script=$(sed -e "s|/opt/tiffimport|$tmp/prefix|g" -e "s|build/default|$build|g" \
             -e "s|\\\$PWD/build/|$tmp/|g" -e "s|build/example|$tmp/example|g" -e "s|out/|$tmp/out/|g" <<<"$block")
mkdir -p "$tmp/out"
say "running the README's commands"
printf '%s\n' "$script" | sed 's/^/  /'
(set -e; eval "$script") >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "a command of the README failed"; }
for vdoc in "$tmp/out"/*.vdoc; do
  [ "$(od -An -tx1 -N2 "$vdoc" | tr -d ' ')" = "0100" ] || fail "$vdoc is no document"
done

pc=$tmp/prefix/lib/pkgconfig/velmora.pc
[ -f "$pc" ] || fail "no $pc"
export PKG_CONFIG_PATH=$tmp/prefix/lib/pkgconfig
for variable in prefix libdir includedir filtermodule; do
  value=$(pkg-config --variable="$variable" velmora)
  case $value in
    "$tmp/prefix" | "$tmp/prefix"/*) ;;
    *) fail "velmora.pc's $variable is $value, not in $tmp/prefix" ;;
  esac
  case $value in *"/../"* | *"/./"*) fail "velmora.pc's $variable is not a plain path: $value" ;; esac
done
[ -f "$(pkg-config --variable=filtermodule velmora)" ] || fail "velmora.pc's filtermodule is not the installed module"

say "passed"
