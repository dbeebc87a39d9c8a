#!/usr/bin/env bash
# Extra checks that build.sh's test job runs after the test suites.  Each
# check is a step function, run in the order of `steps` from the project
# folder; the first failure stops the job.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The installed package builds and runs a host application (CMake and pkg-config).
step_install_example() { tests/scripts/install_example.sh build/default; }

# Threads importing at once, under ThreadSanitizer.
step_thread_sanitizer() { cmake --workflow --preset tsan; }

# Each fuzz target for a bounded time; any finding fails the job.
step_fuzz() { tests/scripts/fuzz_short.sh "${FUZZ_SECONDS:-60}"; }

steps=(
  step_install_example
  step_thread_sanitizer
  step_fuzz
)

for step in "${steps[@]}"; do
  echo "ci_extras: ${step#step_}"
  "$step"
done
