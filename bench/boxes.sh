#!/usr/bin/env bash
# Times the box cutters on a 4096x4096 sheet of 16x16 tiles (65,536 cells),
# A and B taking turns, and prints the median times and the median ratio
# A/B:
#  - unique tiles with flips (-UF) against the same cut without -U, on a
#    sheet of 4,096 patterns each placed in one of its four orientations,
#    so every cell is hashed and most are found flipped;
#  - the same with -U alone, and nivarp with -UF;
#  - without new switches: writing to standard output against a file;
#  - with OLD_BUILD (a build of an earlier version): 320x200 cuts of a raw,
#    an LBM and a PNG source against that build, to show they cost as before.
#   bench/boxes.sh [BUILD_DIR] [ROUNDS] [OLD_BUILD]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
old="${3:+$(cd "$3" && pwd)}"   # before the move into the work folder
bench_setup "${1:-}" "${2:-21}"
nivar="$build/nivar/nivar"
nivarp="$build/nivar/nivarp"
label_width=34

# The sheet: an 8-bit palette PNG, written here with zlib alone.
python3 - <<'PY'
import random, struct, zlib
random.seed(25)
size, tile, patterns = 4096, 16, 4096
tiles = [bytes(random.randrange(256) for _ in range(tile * tile)) for _ in range(patterns)]
rows = [bytearray(size) for _ in range(size)]
for cy in range(size // tile):
    for cx in range(size // tile):
        t, flips = tiles[random.randrange(patterns)], random.randrange(4)
        for y in range(tile):
            sy = tile - 1 - y if flips & 2 else y
            line = t[sy * tile:(sy + 1) * tile]
            if flips & 1:
                line = line[::-1]
            rows[cy * tile + y][cx * tile:(cx + 1) * tile] = line
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
palette = bytes(((i * 7) % 256, (i * 13) % 256, i) [c] for i in range(256) for c in range(3))
raw = b"".join(b"\0" + bytes(r) for r in rows)
with open("sheet.png", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", palette) + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))
PY

echo "median of $rounds rounds; a 4096x4096 sheet into 16x16 tiles"
compare "nivar -UF vs no -U" "'$nivar' sheet.png a.bin -16 -16 -UF -Y" \
  "'$nivar' sheet.png b.bin -16 -16 -Y"
compare "nivar -U vs no -U" "'$nivar' sheet.png c.bin -16 -16 -U -Y" \
  "'$nivar' sheet.png d.bin -16 -16 -Y"
compare "nivarp -UF vs no -U" "'$nivarp' sheet.png e.bin -16 -16 -UF -Y" \
  "'$nivarp' sheet.png f.bin -16 -16 -Y"
compare "nivar to - vs to a file" "'$nivar' sheet.png - -16 -16 >g.bin" \
  "'$nivar' sheet.png h.bin -16 -16 -Y"
"$nivar" sheet.png tiles.bin -16 -16 -UF -Y 2>&1 | grep -a "complete.  (" | tr -d '\r'

if [ -n "$old" ]; then
  cp "$root/fixtures/pics/astronaut.RAW" PIC.RAW
  cp "$root/fixtures/pics/astronaut.PAL" PIC.PAL
  "$build/morva/morva" PIC.RAW /LBM SRC </dev/null >/dev/null
  "$build/morva/morva" PIC.RAW /PNG SRC </dev/null >/dev/null
  echo "A = this build, B = the build in $old; 320x200 sources"
  compare "nivarp raw 16x16" "'$nivarp' PIC.RAW i.bin -16 -16 -Y" \
    "'$old/nivar/nivarp' PIC.RAW j.bin -16 -16 -Y"
  compare "nivarp LBM 16x16" "'$nivarp' SRC.LBM k.bin -16 -16 -Y" \
    "'$old/nivar/nivarp' SRC.LBM l.bin -16 -16 -Y"
  compare "nivar PNG 8x8 -V" "'$nivar' SRC.PNG m.bin -8 -8 -V -Y" \
    "'$old/nivar/nivar' SRC.PNG n.bin -8 -8 -V -Y"
fi
