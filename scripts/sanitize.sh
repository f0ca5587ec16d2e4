#!/usr/bin/env bash
# The whole suite built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, then
# run, then the program itself from its start to its exit in each scenario of
# scripts/program_run.sh; any finding fails. The same build directory holds the fuzz targets
# (scripts/fuzz.sh). SANITIZE_LOG, when set, receives a copy of ctest's output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer_env.sh
cmake --build "$ASAN_BUILD" -j "$JOBS"
# The fault sweeps and the walk that ends every flow at each request spend most of their time
# waiting out the controller's scaled-down limits (a fifth of a core each), so they run four to a
# core after the rest of the suite.
sweeps='^(Flows/[A-Za-z]*Sweep|Flow/FlowEnds)\.'
ctest --test-dir "$ASAN_BUILD" --output-on-failure -j "$JOBS" -E "$sweeps" | tee "${SANITIZE_LOG:-/dev/null}"
ctest --test-dir "$ASAN_BUILD" --output-on-failure -j "$(( JOBS * 4 ))" -R "$sweeps" \
  | tee -a "${SANITIZE_LOG:-/dev/null}"
scripts/program_run.sh "$ASAN_BUILD"
