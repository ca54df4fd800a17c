#!/usr/bin/env bash
# Times /FD (or another switch) as whole commands of two builds of the
# palette fixer on the same pictures and palettes, in one run, the builds
# taking turns, and prints each pair's median times and the median ratio
# NEW/OLD: whether a change to the dither costs time, measured against the
# build before it on the same machine at the same moment.
#   bench/dithertwo.sh OLD_MORVA NEW_MORVA [ROUNDS] [SWITCH]
set -euo pipefail
old=$(realpath "$1") new=$(realpath "$2")
source "$(dirname "$0")/lib.sh"
bench_setup "" "${3:-31}"
switch="${4:-/FD}"
printf '\033y' >KEYS
echo "$switch, new over old: median of $rounds rounds"
for picture in astronaut sky; do
  cp "$root/fixtures/truecolor/$picture.png" "$picture.PNG"
  for palette in pixel32 ega "${picture}64" vga; do
    cp "$root/fixtures/dither/$palette.pal" "$palette.PAL"
    # Written in place, so that no replace question comes up; both must work
    # before they are timed.
    for m in "$old" "$new"; do "$m" "$picture.PNG" "$palette.PAL" "$switch" <KEYS >/dev/null; done
    compare "$picture on $palette" "'$new' $picture.PNG $palette.PAL $switch <KEYS" \
      "'$old' $picture.PNG $palette.PAL $switch <KEYS"
  done
done
