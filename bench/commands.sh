#!/usr/bin/env bash
# Times whole commands side by side, in one run, A and B taking turns, and
# prints each pair's median times and the median ratio A/B: the /RAW and /LBM
# conversions of one full picture against netpbm's ilbmtoppm and ppmtoilbm
# doing the same, and the reduction /RP against /R on the same files.
#   bench/commands.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${2:-41}"
label_width=34
pics="$root/fixtures/pics"

cp "$pics/astronaut.RAW" PIC.RAW
cp "$pics/astronaut.PAL" PIC.PAL
"$morva" PIC.RAW /LBM SRC >/dev/null    # our PBM, packed
cp "$root/fixtures/lbm/astronaut.ppmtoilbm-map-rle.LBM" NET.LBM
ilbmtoppm NET.LBM >PIC.PPM 2>/dev/null
printf yyyy >YES
"$morva" PIC.RAW /O OPT.RAW </dev/null >/dev/null       # 256 colors, optimized
cp "$pics/wizard.RAW" WIZ.RAW
cp "$pics/wizard.PAL" WIZ.PAL
"$morva" WIZ.RAW /O WOPT.RAW </dev/null >/dev/null      # 250 colors
printf '\033yyy' >KEEP                                  # no viewing, accepted, replaced

echo "median of $rounds rounds; A = morva, B = netpbm"
compare "/RAW, our PBM vs ilbmtoppm" "'$morva' SRC.LBM /RAW OUT1 <YES" "ilbmtoppm SRC.LBM >OUT1.PPM"
compare "/RAW, 8-plane ILBM vs ilbmtoppm" "'$morva' NET.LBM /RAW OUT2 <YES" "ilbmtoppm NET.LBM >OUT2.PPM"
compare "/LBM vs ppmtoilbm" "'$morva' PIC.RAW /LBM OUT3 <YES" "ppmtoilbm PIC.PPM >OUT3.LBM"

echo "median of $rounds rounds; A = /RP, B = /R"
compare "256 -> 16 colors, photo" "'$morva' OPT.RAW /RP:240 RP1.RAW <KEEP" \
  "'$morva' OPT.RAW /R:240 R1.RAW <KEEP"
compare "256 -> 64 colors, photo" "'$morva' OPT.RAW /RP:192 RP2.RAW <KEEP" \
  "'$morva' OPT.RAW /R:192 R2.RAW <KEEP"
compare "250 -> 64 colors, drawing" "'$morva' WOPT.RAW /RP:186 RP3.RAW <KEEP" \
  "'$morva' WOPT.RAW /R:186 R3.RAW <KEEP"
