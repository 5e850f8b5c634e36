#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs each one for a bounded time from
# its seed corpus (fuzz/corpus/<target>/). Any finding -- a crash, a
# sanitizer report, a broken promise of tests/support/invariants.h, a hang
# -- fails the script; the input that found it is kept in the run
# directory and its log is printed.
#
#   bash fuzz/ci.sh                   # CI: about 55 seconds per target
#   FUZZ_SECONDS=1800 bash fuzz/ci.sh # a longer local run
#
# Each fuzzing process works in a temporary directory of its own (below
# TMPDIR; here /dev/shm when there is one, since the programs' runs are
# mostly file creation and removal), so several can run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-55}
build=${FUZZ_BUILD:-build/fuzz}

missing=()
for package in clang-14 libclang-rt-14-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  timeout 900 apt-get update
  DEBIAN_FRONTEND=noninteractive timeout 1200 apt-get install -y --no-install-recommends "${missing[@]}"
fi

echo "== fuzz: building in $build"
# A cache from another compiler would silently drop the options below.
rm -f "$build/CMakeCache.txt"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DBUILD_FUZZERS=ON \
  -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

runs=$build/runs
rm -rf "$runs"
mkdir -p "$runs"
findings=0
targets=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds=fuzz/corpus/${name#fuzz_}
  corpus=$runs/$name
  log=$runs/$name.log
  mkdir -p "$corpus"
  targets=$((targets + 1))
  if "$target" "$corpus" "$seeds" -dict=fuzz/state.dict \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$runs/$name-" >"$log" 2>&1; then
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: ${executed:-?} executions in ${seconds} s, no finding"
  else
    findings=$((findings + 1))
    echo "$name: FINDING (log $log, input $runs/$name-*)"
    grep -v -e '^cp: ' -e '^mount: ' -e '^umount: ' -e '^rm: ' -e '^mv: ' \
      -e '^touch: ' -e '^probe_bays: ' \
      -e '^volplan: ' -e '^mdqueue: ' -e '^diskledger: ' "$log" | tail -60
  fi
done
echo "== fuzz: $targets targets, $findings with findings"
[ "$findings" -eq 0 ]
