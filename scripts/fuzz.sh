#!/usr/bin/env bash
# Builds the libFuzzer targets (in the clang build directory scripts/sanitize.sh uses) and runs
# each for a bounded number of inputs, starting from a copy of its seed corpus in fuzz/corpus/.
# Any crash, sanitizer report, leak or hang fails. Usage: scripts/fuzz.sh [target ...]
# FUZZ_SCALE multiplies the run counts; FUZZ_MAX_TIME caps each target's seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer_env.sh

# Runs per target: about 20-40 s each on one core of a loaded 8-core machine (console_framing
# runs in real time, about half a second an input). Longest input:
# frames and datagrams are short, replies and files may run to a few KB.
declare -A RUNS=(
  [console_reply]=100000
  [console_framing]=60
  [settings_frames]=100000
  [alias_report]=450000
  [modbus_reply]=15000
  [ini_file]=60000
  [language_file]=12000
  [os_reply]=35000
  [broadcast_reply]=70000
  [config_ini]=15000
  [serial_reply]=16000
  [settings_file]=2000
  [tag_file]=4000
  [upload_answer]=8000
)
declare -A MAX_LEN=(
  [console_reply]=4096
  [console_framing]=16
  [settings_frames]=256
  [alias_report]=1024
  [modbus_reply]=1024
  [ini_file]=4096
  [language_file]=4096
  [os_reply]=4096
  [broadcast_reply]=1024
  [config_ini]=4096
  [serial_reply]=1024
  [settings_file]=8192
  [tag_file]=8192
  [upload_answer]=256
)
SCALE=${FUZZ_SCALE:-1}
MAX_TIME=${FUZZ_MAX_TIME:-60}
# Run only when named: console_framing runs in real time, its times scaled down (a 20 ms quiet
# time), which a heavily loaded machine can stretch past its limits.
OPT_IN=" console_framing "
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "${!RUNS[@]}"; do
    [[ "$OPT_IN" == *" $t "* ]] || targets+=("$t")
  done
fi

cmake --build "$ASAN_BUILD" -j "$JOBS" --target "${targets[@]/#/fuzz_}"
# Inputs are small and independent: a smaller quarantine of freed memory still catches a use
# after free within one input, and spares the page faults that halve the speed.
export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=16"

OUT="$ASAN_BUILD/fuzz-runs"
rm -rf "$OUT"
mkdir -p "$OUT"
run_one() {
  local t=$1 dir="$OUT/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  cp fuzz/corpus/"$t"/* "$dir/corpus/"
  local start=$SECONDS
  if "$ASAN_BUILD/fuzz/fuzz_$t" -runs=$(( ${RUNS[$t]} * SCALE )) -max_total_time="$MAX_TIME" \
       -max_len="${MAX_LEN[$t]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
       "$dir/corpus" >"$dir/log" 2>&1; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$') runs, $(( SECONDS - start )) s, no finding"
  else
    echo "fuzz $t: FINDING (log $dir/log, input in $dir/artifacts/)"
    tail -n 40 "$dir/log"
    return 1
  fi
}

failed=0
running=0
for t in "${targets[@]}"; do
  [ -n "${RUNS[$t]:-}" ] || { echo "unknown fuzz target: $t"; exit 2; }
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || failed=1
    running=$(( running - 1 ))
  fi
  run_one "$t" &
  running=$(( running + 1 ))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$(( running - 1 ))
done
exit "$failed"
