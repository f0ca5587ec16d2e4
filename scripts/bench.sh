#!/usr/bin/env bash
# Builds the benchmarks under bench/ (and only what they need: tests off) in their own build
# directory, runs each one and exits non-zero when any of them fails or misses its target.
# Arguments are passed to every benchmark. BUILD_DIR (default build-bench) and JOBS (default:
# the number of cores) may be set; RIGWELL_MONITOR_LOAD_SECONDS shortens monitor_load's 60 s,
# RIGWELL_SLOT_FLAP_SECONDS slot_flap's 180 s. The targets are gated here whatever the environment
# holds: the brief ungated run is scripts/bench_smoke.sh's.
set -euo pipefail
unset RIGWELL_BENCH_SMOKE
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-bench}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRIGWELL_BUILD_TESTS=OFF -DRIGWELL_BUILD_BENCH=ON >/dev/null

# Every executable defined under bench/<name>/, as the build files list them.
mapfile -t benches < <(ninja -C "$BUILD" -t targets all |
  sed -n 's|^\(bench/[^/]*/[^/:]*\): CXX_EXECUTABLE_LINKER.*|\1|p' | sort)
if [ ${#benches[@]} -eq 0 ]; then
  echo "no benchmarks found" >&2
  exit 1
fi
ninja -C "$BUILD" -j "$JOBS" "${benches[@]}"

failed=()
for bench in "${benches[@]}"; do
  echo "== $(basename "$bench")"
  if ! "$BUILD/$bench" "$@"; then
    failed+=("$(basename "$bench")")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all benchmarks met their targets"
