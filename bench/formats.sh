#!/usr/bin/env bash
# Times whole conversions in one run, A and B taking turns, and prints each
# pair's median times and the median ratio A/B:
#  - with OLD_BUILD (a build of an earlier version): the raw and LBM
#    conversions of this build against that one, to show that runs which
#    read or write no PNG, PCX, BMP or GIF file start as fast as before;
#  - /PNG against netpbm's pnmtopng and ImageMagick writing the same
#    picture, and PNG, PCX and BMP sources' /RAW against pngtopnm,
#    pcxtoppm and bmptopnm reading them.
#   bench/formats.sh [BUILD_DIR] [ROUNDS] [OLD_BUILD]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
old="${3:+$(cd "$3" && pwd)}"   # before the move into the work folder
bench_setup "${1:-}" "${2:-41}"
label_width=38

cp "$root/fixtures/pics/astronaut.RAW" PIC.RAW
cp "$root/fixtures/pics/astronaut.PAL" PIC.PAL
"$morva" PIC.RAW /LBM SRC >/dev/null
"$morva" PIC.RAW /PNG SRC >/dev/null
"$morva" PIC.RAW /PCX SRC >/dev/null
"$morva" PIC.RAW /BMP SRC >/dev/null
pngtopnm SRC.PNG >PIC.PPM 2>/dev/null
printf yyyy >YES

echo "median of $rounds rounds"
if [ -n "$old" ]; then
  was="$old/morva/morva"
  echo "A = this build, B = the build in $old"
  compare "/LBM of a raw picture" "'$morva' PIC.RAW /LBM OUT1 <YES" "'$was' PIC.RAW /LBM OUT2 <YES"
  compare "/RAW of an LBM file" "'$morva' SRC.LBM /RAW OUT3 <YES" "'$was' SRC.LBM /RAW OUT4 <YES"
  compare "/RAW of a raw picture" "'$morva' PIC.RAW /RAW OUT5 <YES" "'$was' PIC.RAW /RAW OUT6 <YES"
fi
echo "A = morva, B = netpbm or ImageMagick doing the same"
compare "/PNG vs pnmtopng" "'$morva' PIC.RAW /PNG OUT7 <YES" "pnmtopng PIC.PPM >OUT8.PNG"
compare "/PNG vs ImageMagick" "'$morva' PIC.RAW /PNG OUT9 <YES" "convert-im6.q16 PIC.PPM PNG8:OUT10.PNG"
compare "PNG /RAW vs pngtopnm" "'$morva' SRC.PNG /RAW OUT11 <YES" "pngtopnm SRC.PNG >OUT12.PPM"
compare "PCX /RAW vs pcxtoppm" "'$morva' SRC.PCX /RAW OUT13 <YES" "pcxtoppm SRC.PCX >OUT14.PPM"
compare "BMP /RAW vs bmptopnm" "'$morva' SRC.BMP /RAW OUT15 <YES" "bmptopnm SRC.BMP >OUT16.PPM"
