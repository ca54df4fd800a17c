#!/usr/bin/env bash
# Times the dithers as whole commands against pnmremap -floyd on the same
# true-colour picture and palette, in one run, A and B taking turns, and
# prints each pair's median times and the median ratio A/B: /FD and /FO
# against pnmremap -floyd, /FD against /F (what the diffusion adds to the
# loading and saving) and /FO against /FD, for the picture's own 64 colours,
# the EGA's 16 and the VGA's default 256; and /FD answered N (no writes)
# against pnmremap, the floor. Each pair is timed started through sh -c
# and started directly (bench/lib.sh).
#   bench/dither.sh [BUILD_DIR] [ROUNDS] [PICTURE]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${2:-21}"
picture="${3:-astronaut}"

cp "$root/fixtures/truecolor/$picture.png" PIC.PNG
pngtopnm PIC.PNG >PIC.PPM 2>/dev/null
printf '\033y' >KEYS
printf '\033n' >NO
echo "$picture: median of $rounds rounds"
for palette in "${picture}64" ega vga; do
  cp "$root/fixtures/dither/$palette.pal" "$palette.PAL"
  # The palette for pnmremap: its used entries as the screen shows them.
  od -An -v -tu1 -w3 "$palette.PAL" | awk '
    function shown(v) { return v * 4 + int(v / 16) }
    $1 != 128 { n++; line[n] = shown($1) " " shown($2) " " shown($3) }
    END { print "P3"; print n, 1; print 255; for (i = 1; i <= n; i++) print line[i] }' >MAP.PPM
  # Written in place, so that no replace question comes up; each command
  # must work before it is timed.
  for sw in /F /FD /FO; do "$morva" PIC.PNG "$palette.PAL" "$sw" <KEYS >/dev/null; done
  compare "$palette: /FD vs pnmremap -floyd" "'$morva' PIC.PNG $palette.PAL /FD <KEYS" \
    "pnmremap -mapfile=MAP.PPM -floyd PIC.PPM >D.PPM"
  # What the dither itself adds to the command's loading and saving.
  compare "$palette: /FD vs /F" "'$morva' PIC.PNG $palette.PAL /FD <KEYS" \
    "'$morva' PIC.PNG $palette.PAL /F <KEYS"
  compare "$palette: /FO vs pnmremap -floyd" "'$morva' PIC.PNG $palette.PAL /FO <KEYS" \
    "pnmremap -mapfile=MAP.PPM -floyd PIC.PPM >D.PPM"
  compare "$palette: /FO vs /FD" "'$morva' PIC.PNG $palette.PAL /FO <KEYS" \
    "'$morva' PIC.PNG $palette.PAL /FD <KEYS"
  # The floor under /FD: the run short of its two safe writes.
  compare "$palette: /FD answered N vs pnmremap" "'$morva' PIC.PNG $palette.PAL /FD <NO" \
    "pnmremap -mapfile=MAP.PPM -floyd PIC.PPM >D.PPM"
done
