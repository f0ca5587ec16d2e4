#!/usr/bin/env bash
# The program from its start to its exit, driven through its windows on the fake controller
# (tests/program/): every scenario once, each in its own process under its own time limit. A
# failed step, a hang, a non-zero exit or any sanitizer report fails the run with one line that
# names the scenario; the scenario's output is shown above that line.
# Usage: scripts/program_run.sh [BUILD_DIR]   (default: build)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
DRIVE="$BUILD/tests/program/rigwellconsole-drive"
LIMIT=${PROGRAM_RUN_LIMIT_S:-100}
if [ ! -x "$DRIVE" ]; then
  echo "program run: FAILED: $DRIVE is not built"
  exit 1
fi
export QT_QPA_PLATFORM=offscreen
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
for scenario in $("$DRIVE" --list); do
  start=$SECONDS
  timeout -k 5 "$LIMIT" "$DRIVE" "$scenario" >"$log" 2>&1
  status=$?
  if grep -q -E "ERROR: [A-Za-z]*Sanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer" "$log"; then
    why="sanitizer report"
  elif [ $status -eq 124 ] || [ $status -eq 137 ]; then
    why="no end within $LIMIT s"
  elif [ $status -ne 0 ]; then
    why="exit status $status"
  else
    echo "program run $scenario: ok ($(( SECONDS - start )) s)"
    continue
  fi
  cat "$log"
  echo "program run $scenario: FAILED ($why)"
  failed=1
done
exit $failed
