#!/usr/bin/env bash
# The program from its start to its exit, driven through its windows on the fake controller
# (tests/program/): every scenario once, each in its own process under its own time limit. A
# failed step, a hang, a non-zero exit or any sanitizer report fails the run with one line that
# names the scenario; the scenario's output is shown above that line.
# Usage: scripts/program_run.sh [BUILD_DIR]   (default: build)
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/run_limited.sh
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
  run_limited "program run $scenario" "$LIMIT" "$log" "$DRIVE" "$scenario" || failed=1
done
exit $failed
