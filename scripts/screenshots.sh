#!/usr/bin/env bash
# Renders the program's windows against the fake controller under Xvfb into docs/screenshots/:
# the main window (off line, connected, monitoring, each module page, the COM-port page), the
# trend with its dialogs, the configuration dialogs and the maintenance window.
# Usage: scripts/screenshots.sh [build-dir]   (builds the two programs it needs first)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="$here/docs/screenshots"
cmake --build "$build" -j3 --target rigwell-screenshots fake-controller

# Free loopback ports of our own, away from the controller's defaults (another run may hold any
# fixed ones).
read -r console settings alias < <(python3 -c '
import socket
held = [socket.socket() for _ in range(3)]
for s in held: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in held))')
"$build/tests/fake_controller/fake-controller" --listen 127.0.0.1 \
  --console-port $console --settings-port $settings --modbus-port $settings --alias-port $alias \
  --slots 34017,3556,3580,3590,34024U,34082,3550,34051 >/tmp/rigwell-fake.$$ 2>&1 &
fake=$!
trap 'kill $fake 2>/dev/null || true; rm -f /tmp/rigwell-fake.$$' EXIT
for _ in $(seq 50); do grep -q '^ready' /tmp/rigwell-fake.$$ && break; sleep 0.1; done
grep -q '^ready' /tmp/rigwell-fake.$$ || { cat /tmp/rigwell-fake.$$; echo "the fake controller did not start" >&2; exit 1; }

mkdir -p "$out"
# The program's folder as the windows show it: a folder of its own, not a temporary one.
program="$(cd "$build" && pwd)/RigwellConsole"
rm -rf "$program"
mkdir -p "$program"
xvfb-run -a -s "-screen 0 1400x1000x24 -dpi 96" env QT_QPA_PLATFORM=xcb \
  "$build/tests/screenshots/rigwell-screenshots" --out "$out" \
  --console-port $console --settings-port $settings --alias-port $alias \
  --program-folder "$program"
