#!/usr/bin/env bash
# Makes the README's screenshots in docs/images/: the program runs on the
# built-in sample picture under a private virtual X server with a window
# manager, xdotool drives it like a user, and ImageMagick grabs the screen.
# Usage: scripts/screenshots.sh [path/to/ondelle]   (default: build/src/app/ondelle)
# Positions are relative to the main window, which the program places itself;
# look at the pictures after changing the windows' layout.
set -euo pipefail
cd "$(dirname "$0")/.."
app=${1:-build/src/app/ondelle}
out=docs/images
[[ -x "$app" ]] || { echo "screenshots: $app is not built (run make build)" >&2; exit 1; }
mkdir -p "$out"

display_number=90
while [[ -e /tmp/.X$display_number-lock ]]; do display_number=$((display_number + 1)); done
export DISPLAY=:$display_number
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
QT_QPA_PLATFORM=xcb "$app" >/dev/null 2>&1 & pids+=($!)

main=$(xdotool search --sync --onlyvisible --name '^Ondelle Ver')
sleep 1
# Later positions are relative to the client area (below the title bar) of
# the window named here; the main window's starts at its menu bar.
use_window() {
  xdotool mousemove --window "$1" 0 0
  eval "$(xdotool getmouselocation --shell)"
  ox=$X oy=$Y
}
use_window "$main"

click() { xdotool mousemove $((ox + $1)) $((oy + $2)) click "${3:-1}"; sleep "${4:-0.5}"; }
drag() {
  xdotool mousemove $((ox + $1)) $((oy + $2)) mousedown 1 sleep 0.2 \
    mousemove $((ox + ($1 + $3) / 2)) $((oy + ($2 + $4) / 2)) sleep 0.2 \
    mousemove $((ox + $3)) $((oy + $4)) sleep 0.2 mouseup 1
  sleep 0.5
}
# Grabs a rectangle of the screen, given relative to the current window, at a
# scale in percent. A palette of 128 colours keeps the files small; the photo
# and the spectrum still read well with it.
# Further arguments go to convert before the palette is made.
grab() {
  local name=$1 x=$2 y=$3 w=$4 h=$5 scale=${6:-100}
  shift $(($# < 6 ? $# : 6))
  import -window root "$out/.screen.png"
  convert "$out/.screen.png" -crop "${w}x${h}+$((ox + x))+$((oy + y))" +repage \
    -resize "$scale%" -strip "$@" -colors 128 "$out/$name.png"
  rm -f "$out/.screen.png"
  echo "screenshots: $out/$name.png"
}

window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
place() { xdotool windowmove "$1" "$2" "$3"; sleep 0.5; }

# 1. A rectangle of the sample picture and its spectrum, the spectrum floating
#    beside the main window at twice the size.
drag 346 76 601 331            # select 256 x 256 around the cup
click 54 42 1 3                # Forward
equalizer=$(window '^Inverse FFT Equalizer$')
place "$equalizer" 1690 0
click 120 93                   # the spectrum's own zoom: clear Sync, 200 %
click 134 130
xdotool key ctrl+a type 200
xdotool key Return
sleep 0.5
click 300 150 3                # context menu: Undock window
click 375 182 1 1
frequency=$(window '^Frequency$')
xdotool windowsize "$frequency" 590 560
place "$frequency" 945 0
click 134 130                  # the picture back at 100 %
xdotool key ctrl+a type 100
xdotool key Return
sleep 0.5
grab main -3 -20 1540 625 80

# 2. The equalizer at work: the upper bands cut, the picture transformed back.
place "$frequency" 1300 400
place "$equalizer" 945 0
use_window "$equalizer"
for band_x in 119 145 170 195; do   # bands 1/16 to 1/2, to the bottom
  drag "$band_x" 359 "$band_x" 420
done
click 179 621 1 3              # Inverse
use_window "$main"
click 140 32                   # the Image tab
grab equalizer -3 -20 1080 720

# 2b. The gain curve in directional mode.
use_window "$equalizer"
click 122 285                  # the direction box: 30 degrees
xdotool key ctrl+a type 30
sleep 0.5
grab equalizer-directional -1 -20 226 718
use_window "$main"

# 3. The pixel viewer and the histogram of the new picture.
place "$equalizer" 1770 500
place "$frequency" 0 640
click 50 450                   # the main window's panel, for the shortcuts
xdotool key ctrl+p
sleep 0.5
xdotool key ctrl+h
sleep 0.5
place "$(window '^Pixel values$')" 945 0
place "$(window '^Histogram$')" 1420 0
use_window "$main"
xdotool mousemove $((ox + 300)) $((oy + 170)) sleep 0.3 mousemove $((ox + 304)) $((oy + 174))
sleep 1
grab pixels-histogram 854 -20 820 530 100 +dither   # flat cells: no dithering

# 4. The report of an exact round trip in the status bar of the result, in a
#    main window wide enough for the whole line.
place "$equalizer" 1300 300
use_window "$equalizer"
click 179 621 1 1              # Inverse of the filtered spectrum
click 82 470 1 1               # EQ. Reset: every gain 1
use_window "$main"
click 54 42 1 3                # Forward of the new picture
use_window "$equalizer"
click 179 621 1 3              # Inverse: back where it started
place "$frequency" 1250 700
xdotool windowsize "$main" 1200 640
sleep 1
use_window "$main"
grab round-trip-report 138 619 1062 22

# 5. The readout of the frequency under the pointer over the spectrum, then the
#    same spectrum on the logarithmic scale. A screen grab holds no pointer, so
#    a ring marks where it is (pixel 150, 110 of the spectrum at 200 %).
place "$(window '^Pixel values$')" 1420 0
place "$(window '^Histogram$')" 1420 560
xdotool windowsize "$frequency" 1300 560
place "$frequency" 60 100
xdotool windowactivate --sync "$frequency"
sleep 0.5
use_window "$frequency"
click 24 105                   # the spectrum at 200 %
xdotool key ctrl+a type 200
xdotool key Return
sleep 0.5
point_at() {
  xdotool mousemove $((ox + $1 - 1)) $((oy + $2 - 1)) sleep 0.3 mousemove $((ox + $1)) $((oy + $2))
  sleep 0.7
}
ring=(-fill none -stroke yellow -strokewidth 2 -draw "circle 373,269 373,279")
point_at 367 241
grab readout -6 -28 1310 594 100 "${ring[@]}"
click 10 185                   # Log
point_at 367 241
grab log-view -6 -28 1310 594 100 "${ring[@]}"
