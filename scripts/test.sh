#!/usr/bin/env bash
# Builds the programs and runs the whole test suite, twice: a plain
# build, and one under AddressSanitizer and UndefinedBehaviorSanitizer.
# Warnings are errors. Every test works in a sandbox root inside the build
# tree; nothing touches the device's own paths.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -DWARNINGS_AS_ERRORS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --timeout 120 -j "$jobs"
}

run_suite build/test
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined
