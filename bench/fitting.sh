#!/usr/bin/env bash
# Times whole commands of quantizing and fitting against the peers doing the
# same work on the same true-colour picture, in one run, A and B taking
# turns, and prints each pair's median times and the median ratio A/B:
#   true-colour PNG to a 256-colour picture: morva /RAW vs pngquant
#   fitting to a 64-colour palette: morva /F vs ImageMagick -remap and pnmremap
#   bench/fitting.sh [BUILD_DIR] [ROUNDS] [PICTURE]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${2:-21}"
picture="${3:-astronaut}"

cp "$root/fixtures/truecolor/$picture.png" PIC.PNG
pngtopnm PIC.PNG >PIC.PPM 2>/dev/null
cp "$root/fixtures/pics/astronaut64.PAL" GAME.PAL
# The palette for the peers: its used entries as the screen shows them.
# 6-bit v shows as (v << 2) | (v >> 4).
od -An -v -tu1 -w3 GAME.PAL | awk '
  function shown(v) { return v * 4 + int(v / 16) }
  $1 != 128 { n++; line[n] = shown($1) " " shown($2) " " shown($3) }
  END { print "P3"; print n, 1; print 255; for (i = 1; i <= n; i++) print line[i] }' >MAP.PPM
pnmtopng MAP.PPM >MAP.PNG 2>/dev/null
printf '\033y' >KEYS

# Written in place (PIC.RAW and PIC.PAL beside the source), so that no
# replace question comes up; each command must work before it is timed.
"$morva" PIC.PNG /RAW <KEYS >/dev/null
"$morva" PIC.PNG GAME.PAL /F <KEYS >/dev/null

echo "$picture: median of $rounds rounds; A = morva"
compare "quantize: /RAW vs pngquant" "'$morva' PIC.PNG /RAW <KEYS" \
  "pngquant --nofs --posterize 2 --force --output Q.PNG 256 PIC.PNG"
compare "fit: /F vs convert -remap" "'$morva' PIC.PNG GAME.PAL /F <KEYS" \
  "convert-im6.q16 PIC.PNG +dither -remap MAP.PNG F.PNG"
compare "fit: /F vs pnmremap" "'$morva' PIC.PNG GAME.PAL /F <KEYS" \
  "pnmremap -mapfile=MAP.PPM -nofloyd PIC.PPM >F.PPM"
compare "fit: /FD vs convert -dither FS -remap" "'$morva' PIC.PNG GAME.PAL /FD <KEYS" \
  "convert-im6.q16 PIC.PNG -dither FloydSteinberg -remap MAP.PNG D.PNG"
compare "fit: /FD vs pnmremap -floyd" "'$morva' PIC.PNG GAME.PAL /FD <KEYS" \
  "pnmremap -mapfile=MAP.PPM -floyd PIC.PPM >D.PPM"
