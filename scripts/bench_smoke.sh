#!/usr/bin/env bash
# Every benchmark under bench/ once, briefly (RIGWELL_BENCH_SMOKE=1: small counts and durations,
# figures printed, targets not gated), in the sanitizer build: a crash, a hang, a failed round, a
# wrong value or any sanitizer report (a leak, a use after free) fails the run with one line that
# names the benchmark; its output is shown above that line. The timing gates are
# scripts/bench.sh's, on a release build.
# Usage: scripts/bench_smoke.sh   (sources scripts/sanitizer_env.sh for the build directory)
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/run_limited.sh
source scripts/sanitizer_env.sh
LIMIT=${BENCH_SMOKE_LIMIT_S:-300}
# Every executable defined under bench/<name>/, as the build files list them.
mapfile -t benches < <(ninja -C "$ASAN_BUILD" -t targets all |
  sed -n 's|^\(bench/[^/]*/[^/:]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort)
if [ ${#benches[@]} -eq 0 ]; then
  echo "benchmark smoke run: FAILED: no benchmarks in $ASAN_BUILD"
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! ninja -C "$ASAN_BUILD" -j "$JOBS" "${benches[@]}" >"$log" 2>&1; then
  cat "$log"
  echo "benchmark smoke run: FAILED: the benchmarks did not build"
  exit 1
fi
export RIGWELL_BENCH_SMOKE=1 QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan_qt_fonts.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=0
for bench in "${benches[@]}"; do
  name=$(basename "$bench")
  run_limited "benchmark smoke $name" "$LIMIT" "$log" "$ASAN_BUILD/$bench" || failed=1
done
exit $failed
