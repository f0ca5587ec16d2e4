#!/usr/bin/env bash
# Runs a command on a desktop as users have one: an X server (Xvfb) whose DPI is set as a desktop
# sets it (the server's DPI and Xft.dpi), and the small window manager JWM with a 40-pixel task
# bar along the bottom of the screen, which windows must keep clear of (along the top with
# RIGWELL_DESKTOP_BAR=top, where a title bar placed before the frame was known would lie under it).
# Usage: desktop_session.sh <dpi> <width>x<height> <command> [arguments...]
set -euo pipefail
dpi=$1
size=$2
shift 2
tmp=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
# The DPI a desktop gives its programs (a server without -noreset would drop it with its last
# client).
echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
[ "$(xrdb -query | sed -n 's/^Xft.dpi:[[:space:]]*//p')" = "$dpi" ] || { echo "Xft.dpi was not set" >&2; exit 1; }

bar_y=-1
[ "${RIGWELL_DESKTOP_BAR:-bottom}" = top ] && bar_y=0
cat >"$tmp/jwmrc" <<JWM
<?xml version="1.0"?>
<JWM>
  <Tray x="0" y="$bar_y" height="40" autohide="off" layer="above"><TaskList maxwidth="200"/></Tray>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
</JWM>
JWM
HOME="$tmp" jwm -f "$tmp/jwmrc" >"$tmp/jwm.log" 2>&1 &
wm=$!
# The task bar is reserved once the work area is lower than the screen.
height=${size#*x}
for _ in $(seq 100); do
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *[0-9]*, *[0-9]*, *[0-9]*, *\([0-9]*\).*/\1/p')
  [ -n "$area" ] && [ "$area" -lt "$height" ] && break
  sleep 0.05
done
[ -n "$area" ] && [ "$area" -lt "$height" ] || { cat "$tmp/jwm.log" >&2; echo "no task bar reserved" >&2; exit 1; }

# libxkbcommon-x11 hands strndup a name that is bounded by its length, not by a NUL: strict string
# checks would take that for an overflow in every program that opens the X server.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
QT_QPA_PLATFORM=xcb "$@"
