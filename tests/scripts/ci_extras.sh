#!/usr/bin/env bash
# Extra checks that build.sh's test job runs after the test suites.  Each
# check is a step function, run in the order of `steps` from the project
# folder; the first failure stops the job.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The installed package builds and runs a host application (CMake and pkg-config).
step_install_example() { tests/scripts/install_example.sh build/default; }

# The README's embedding commands, run as written there.
step_readme_embedding() { tests/scripts/readme_embedding.sh build/default; }

# The Debian packages: built, checked by lintian, installed, used by the
# example host, removed.
step_debian_packages() { tests/scripts/debian_packages.sh; }

# The Windows zip: built, unpacked, its tiffimport.exe run under Wine.
step_windows_zip() { tests/scripts/windows_zip.sh; }

# Threads importing at once, under ThreadSanitizer.
step_thread_sanitizer() { cmake --workflow --preset tsan; }

# Each fuzz target for a bounded time; any finding fails the job.
step_fuzz() { tests/scripts/fuzz_short.sh "${FUZZ_SECONDS:-30}"; }

steps=(
  step_install_example
  step_readme_embedding
  step_debian_packages
  step_windows_zip
  step_thread_sanitizer
  step_fuzz
)

for step in "${steps[@]}"; do
  echo "ci_extras: ${step#step_}"
  "$step"
done
