#!/usr/bin/env bash
# Renders the application icon's PNG sizes from data/icons/ondelle.svg.
# The PNGs are committed; run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "render-icons: rsvg-convert is missing (package librsvg2-bin)" >&2; exit 1; }
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" data/icons/ondelle.svg -o "data/icons/ondelle-$size.png"
done
