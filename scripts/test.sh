#!/usr/bin/env bash
# Installs what is missing, then: the program and the benchmarks built with the release compiler
# (g++, tests off: the same build directory scripts/bench.sh uses); the whole suite built once,
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer, run, and the program itself
# from its start to its exit (scripts/sanitize.sh); every benchmark once, briefly and without its
# timing gates, in that same build (scripts/bench_smoke.sh); each fuzz target for its bounded
# number of runs (scripts/fuzz.sh). The suite is built once to keep a cold run on two cores well
# inside CI's hour. Prints the wall time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build-bench}
stage_start=$SECONDS
stage() { echo "== $1: $(( SECONDS - stage_start )) s"; stage_start=$SECONDS; }
scripts/include_cycles.py >/dev/null
# Precompiled headers for the sanitizer build only: there a cold build parses the Qt and gtest
# headers once per library instead of once per source. g++'s are 165-198 MB, read again for every
# source, and cost the release build more system time than they save.
export RIGWELL_PCH=ON
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRIGWELL_BUILD_TESTS=OFF -DRIGWELL_BUILD_BENCH=ON -DRIGWELL_PCH=OFF
cmake --build "$BUILD" -j "$(nproc)"
stage "program and benchmarks build"
source scripts/sanitizer_env.sh
mkdir -p "$ASAN_BUILD"
SANITIZE_LOG="$ASAN_BUILD/ctest-summary.log" scripts/sanitize.sh
stage "sanitizer build, suite and program runs"
scripts/bench_smoke.sh
stage "benchmark smoke runs"
scripts/fuzz.sh
stage "fuzz targets"
# The suite's count once more as the last line, after the program and fuzz output (the suite
# runs in two ctest passes: their counts are added).
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$ASAN_BUILD/ctest-summary.log" | awk '{s+=$1} END {print s+0}')
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$ASAN_BUILD/ctest-summary.log" | awk '{s+=$1} END {print s+0}')
echo "tests: $(( ${total:-0} - ${failed:-0} )) passed, ${failed:-0} failed"
