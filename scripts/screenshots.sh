#!/usr/bin/env bash
# Renders the program's windows against the fake controller on a desktop (Xvfb, a window manager
# with a task bar: tests/gui/app/desktop_session.sh) into docs/screenshots/ at 96 DPI and into
# docs/screenshots/192dpi/ at 192 DPI (a 4K screen at 200 %): the main window (off line,
# connected, monitoring, each module page, the COM-port page), the trend with its dialogs, the
# configuration dialogs and the maintenance window.
# Usage: scripts/screenshots.sh [build-dir]   (builds the two programs it needs first)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="$here/docs/screenshots"
cmake --build "$build" -j3 --target rigwell-screenshots fake-controller
# A sanitizer build leaks nothing of its own; what Qt's X11 and D-Bus parts keep is known.
export LSAN_OPTIONS="suppressions=$here/tests/gui/app/lsan_desktop.supp"

# One fake controller per rendering, on free loopback ports of our own away from the
# controller's defaults (another run may hold any fixed ones).
fake=""
trap 'if [ -n "$fake" ]; then kill $fake 2>/dev/null || true; fi; rm -f /tmp/rigwell-fake.$$' EXIT
render() {
  local dpi=$1 size=$2 dir=$3
  read -r console settings alias < <(python3 -c '
import socket
held = [socket.socket() for _ in range(3)]
for s in held: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')
  "$build/tests/fake_controller/fake-controller" --listen 127.0.0.1 \
    --console-port $console --settings-port $settings --modbus-port $settings --alias-port $alias \
    --slots 34017,3556,3580,3590,34024U,34082,3550,34051 >/tmp/rigwell-fake.$$ 2>&1 &
  fake=$!
  for _ in $(seq 50); do grep -q '^ready' /tmp/rigwell-fake.$$ && break; sleep 0.1; done
  grep -q '^ready' /tmp/rigwell-fake.$$ || { cat /tmp/rigwell-fake.$$; echo "the fake controller did not start" >&2; exit 1; }
  mkdir -p "$dir"
  # The program's folder as the windows show it: a folder of its own, not a temporary one.
  program="$(cd "$build" && pwd)/RigwellConsole"
  rm -rf "$program"
  mkdir -p "$program"
  "$here/tests/gui/app/desktop_session.sh" "$dpi" "$size" \
    "$build/tests/screenshots/rigwell-screenshots" --out "$dir" \
    --console-port $console --settings-port $settings --alias-port $alias \
    --program-folder "$program"
  kill $fake 2>/dev/null || true
  wait $fake 2>/dev/null || true
  fake=""
}
render 96 1400x1000 "$out"
render 192 2800x2000 "$out/192dpi"
