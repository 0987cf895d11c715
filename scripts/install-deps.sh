#!/usr/bin/env bash
# Installs the system packages Ondelle needs to build, test, benchmark and run.
# Safe to run again: only missing packages are installed.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-qpa-plugins qt6-image-formats-plugins libqt6svg6 qt6-charts-dev qt6-svg-dev
  libgl-dev
  libtiff-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libfftw3-dev libspng-dev
  nlohmann-json3-dev
  python3-numpy python3-opencv python3-tifffile python3-scipy
  parallel
  fonts-noto-cjk
  xvfb xauth openbox xdotool x11-utils libxcb1-dev imagemagick
  clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils appstream librsvg2-bin
)

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: this system has no apt; install these packages (or their equivalents) by hand:" >&2
  printf '  %s\n' "${packages[@]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
