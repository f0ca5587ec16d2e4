# Sourced by bench_smoke.sh and program_run.sh: one run of a program under a time limit, judged
# the same way for both.
#
# run_limited LABEL LIMIT_S LOG COMMAND...
#   Runs COMMAND with its output in LOG, killed after LIMIT_S seconds. A sanitizer report, no end
#   within the limit or a non-zero exit fails it: LOG is shown, then "LABEL: FAILED (<why>)", and
#   the status is 1. Otherwise "LABEL: ok (<seconds> s)" and 0.
run_limited() {
  local label=$1 limit=$2 log=$3
  shift 3
  local start=$SECONDS status why
  timeout -k 5 "$limit" "$@" >"$log" 2>&1
  status=$?
  if grep -q -E "ERROR: [A-Za-z]*Sanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer" "$log"; then
    why="sanitizer report"
  elif [ $status -eq 124 ] || [ $status -eq 137 ]; then
    why="no end within $limit s"
  elif [ $status -ne 0 ]; then
    why="exit status $status"
  else
    echo "$label: ok ($(( SECONDS - start )) s)"
    return 0
  fi
  cat "$log"
  echo "$label: FAILED ($why)"
  return 1
}
