#!/usr/bin/env bash
# Builds the tools and runs the palette fixer on the bundled sample picture:
# its report, an optimized copy, and the report of the copy.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target morva nivar nivarp sample
mkdir -p out
cp build/sample/SAMPLE.RAW build/sample/SAMPLE.PAL out/
cd out
../build/morva/morva SAMPLE.RAW /?
echo
# Answers Y to the question about redundant entries and to replacing files.
printf 'yyy' | ../build/morva/morva SAMPLE.RAW /O OPTIMIZ.RAW
echo
../build/morva/morva OPTIMIZ.RAW /?
echo
echo "The files are in $(pwd)."
