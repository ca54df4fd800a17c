#!/usr/bin/env bash
# Times quantizing a true-colour picture on loading against pngquant doing
# the same, single-threaded, whole commands in turns, on each fixture of
# truecolor/ (or the pictures named), and prints the median times and the
# median ratio A/B:
#   bench/quantize.sh [BUILD_DIR] [ROUNDS] [PICTURE...]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${2:-21}"
shift $(($# < 2 ? $# : 2))
pictures=("${@:-astronaut wizard granite}")
printf '\033y' >KEYS

echo "median of $rounds rounds; A = morva /RAW, B = OMP_NUM_THREADS=1 pngquant --nofs --posterize 2"
for picture in ${pictures[@]}; do
  cp "$root/fixtures/truecolor/$picture.png" "$picture.PNG"
  # Written in place, so no question comes up; it must work before it is timed.
  "$morva" "$picture.PNG" /RAW <KEYS >/dev/null
  compare "$picture" "'$morva' $picture.PNG /RAW <KEYS" \
    "OMP_NUM_THREADS=1 pngquant --nofs --posterize 2 --force --output Q.PNG 256 $picture.PNG"
done
