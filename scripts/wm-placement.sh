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

# The X server picks a free display itself and writes its number to a file,
# so that parallel runs never race for one.
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.05; done
display_number=$(tr -dc 0-9 <"$display_file")
rm -f "$display_file"
[[ -n "$display_number" ]] || { echo "wm-placement: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display_number
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
openbox --sm-disable >/dev/null 2>&1 & pids+=($!)
# The window manager is up once it has announced itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
QT_QPA_PLATFORM=xcb "$@"
