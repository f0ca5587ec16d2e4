#!/usr/bin/env bash
# Builds and runs the benchmarks under bench/ (never part of the test suite).
# Arguments are passed to every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIGWELL_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
status=0
for exe in "$BUILD"/bench/*/*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" "$@" || status=1
done
exit $status
