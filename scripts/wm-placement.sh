#!/usr/bin/env bash
# Runs a test program on the xcb platform under a private virtual X server of
# the given size with a real window manager (openbox), which frames and may
# move every window the way a desktop does.
# Usage: scripts/wm-placement.sh WIDTHxHEIGHT PROGRAM [ARGS...]
# ONDELLE_WM_SHOTS=DIR makes the program leave screenshots there.
set -euo pipefail
size=$1
shift
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "wm-placement: $tool is missing (run scripts/install-deps.sh)" >&2; exit 1; }
done

# A display number of our own: parallel runs each take the next free one.
display_number=$((100 + RANDOM % 400))
while [[ -e /tmp/.X$display_number-lock ]]; do display_number=$((display_number + 1)); done
export DISPLAY=:$display_number
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "wm-placement: Xvfb did not start on $DISPLAY" >&2; exit 1; }
openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
# The window manager is up once it has claimed the root window's frame
# extents property for its windows.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
QT_QPA_PLATFORM=xcb "$@"
