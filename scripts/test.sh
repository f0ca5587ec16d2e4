#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh), then each fuzz target
# for its bounded number of runs (scripts/fuzz.sh). Prints the wall time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD_DIR:-build}
stage_start=$SECONDS
stage() { echo "== $1: $(( SECONDS - stage_start )) s"; stage_start=$SECONDS; }
scripts/include_cycles.py >/dev/null
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" | tee "$BUILD/ctest-summary.log"
stage "build and suite"
scripts/sanitize.sh
stage "sanitizer build and suite"
scripts/fuzz.sh
stage "fuzz targets"
# The suite's count once more as the last line, after the sanitizer and fuzz output.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$BUILD/ctest-summary.log" | tail -n 1)
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$BUILD/ctest-summary.log" | tail -n 1)
echo "tests: $(( ${total:-0} - ${failed:-0} )) passed, ${failed:-0} failed"
