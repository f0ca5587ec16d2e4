# Sourced by sanitize.sh and fuzz.sh: configures the one clang build directory they share and
# sets the sanitizer options. Halting on the first finding makes it a failure.
ASAN_BUILD=${ASAN_BUILD_DIR:-build-asan}
JOBS=${JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# Lean: -O1 and line tables are what the sanitizers' reports need. The benchmarks are built here
# for their smoke run (scripts/bench_smoke.sh) and timed on a release build (scripts/bench.sh).
# The suite's own sources at -O0: they are glue around the program's code, and compiling them is
# most of a cold build. lld links the hundred test executables in half the time of the default
# linker. RIGWELL_PCH=ON (CI) precompiles the shared Qt and gtest headers.
cmake -S . -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DRIGWELL_TEST_COMPILE_OPTIONS=-O0 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DRIGWELL_PCH="${RIGWELL_PCH:-OFF}" \
  -DCMAKE_CXX_COMPILER=clang++ -DRIGWELL_BUILD_FUZZ=ON -DRIGWELL_BUILD_BENCH=ON >/dev/null
