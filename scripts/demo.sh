#!/usr/bin/env bash
# Builds the tools and runs them on the bundled sample picture: the palette
# report, an optimized copy and its report, an LBM file of it, and 16x16
# tiles cut from it. The files land in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/configure.sh
cmake --build build -j "$(nproc)" --target morva nivar nivarp sample
rm -rf out
mkdir -p out
cp build/sample/SAMPLE.RAW build/sample/SAMPLE.PAL out/
cd out
morva=../build/morva/morva
nivar=../build/nivar/nivar

run() {
  echo
  echo "\$ $*"
  "$@"
}
run $morva SAMPLE.RAW /?
# The optimizer asks whether to remove the redundant entries: yes.
echo; echo "\$ morva SAMPLE.RAW /O OPTIMIZ.RAW   (answering Y)"
printf 'y' | $morva SAMPLE.RAW /O OPTIMIZ.RAW
run $morva OPTIMIZ.RAW /?
run $morva OPTIMIZ.RAW /LBM
run $nivar OPTIMIZ.RAW TILES.BIN -16 -16
echo
echo "The files are in $(pwd). To look at them:"
echo "  build/morva/morva out/OPTIMIZ.LBM        (any key ends the view)"
echo "  build/morva/morva out/SAMPLE.RAW /UQ     (palette usage; SPACE toggles the markers)"
echo "  build/nivar/nivar out/TILES.BIN out/OPTIMIZ.PAL -16 -16 -B"
