#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine.
# Quick when everything is there already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev libgif-dev
  # peers and drivers of the tests: a real terminal, a window, other LBM tools
  tmux xvfb xdotool x11-apps imagemagick netpbm ffmpeg libsdl2-image-dev giflib-tools pngquant
  groff-base man-db
  nasm  # assembles the box cutters' assembler output in the tests
  strace  # signals delivered at a chosen system call
  time  # /usr/bin/time -v: the peak memory of a run
  clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
