#!/usr/bin/env bash
# Pictures of every size, on demand:
#   bench/sizes.sh [BUILD_DIR] [OLD_BUILD_DIR] [ROUNDS]
# 1. 320x200 commands paired against an older build (A new, B old): the
#    median ratio shows what the change costs a screen-sized picture.
# 2. The same commands on 320x200, 1024x1024 and 4096x4096 PNG pictures
#    (S indexed, T true colour):
#    time per pixel against 320x200's, and the peak memory per pixel that
#    /usr/bin/time -v reports, above the run of a 1x1 picture.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bench_setup "${1:-}" "${3:-9}"
old="${2:-}"
cp "$root/fixtures/pics/astronaut.RAW" PIC.RAW
cp "$root/fixtures/pics/astronaut.PAL" PIC.PAL
cp "$root/fixtures/pics/astronaut64.PAL" GAME.PAL
cp "$root/fixtures/formats/astronaut.pnmtopng.png" PIC.PNG

if [ -n "$old" ]; then
  oldmorva="$(cd "$old" && pwd)/morva/morva"
  echo "320x200, A this build, B $old"
  for cmd in "PIC.RAW /RAW OUT" "PIC.RAW /O OUT" "PIC.RAW /PNG OUT" "PIC.RAW GAME.PAL /F OUT" \
    "PIC.PNG /O OUT.PNG"; do
    compare "$cmd" "$morva $cmd /Y" "$oldmorva $cmd /Y"
  done
fi

# The astronaut tiled over each size, its palette kept (S), and the
# true-colour photo tiled likewise (T), which /F and /FD fit from its own
# colours: 3 bytes a pixel held as loaded.
cp "$root/fixtures/truecolor/astronaut.png" TRUE.PNG
for size in 1x1 320x200 1024x1024 4096x4096; do
  convert-im6.q16 PIC.PNG -write mpr:t +delete -size "$size" tile:mpr:t PNG8:"S$size.png"
  convert-im6.q16 TRUE.PNG -write mpr:t +delete -size "$size" tile:mpr:t PNG24:"T$size.png"
done

# Median wall time (ns) and peak memory (kB) of one command line.
measure() {
  local times=() rss=() t0 t1
  for ((i = 0; i < rounds; i++)); do
    t0=$(now)
    /usr/bin/time -v -o time.txt sh -c "$1" </dev/null >/dev/null 2>&1 || true
    t1=$(now)
    times+=($((t1 - t0)))
    rss+=("$(awk -F: '/Maximum resident/ { print $2 + 0 }' time.txt)")
  done
  echo "$(median "${times[@]}") $(median "${rss[@]}")"
}

echo
printf '%-24s %-10s %12s %10s %12s\n' command size ns/pixel ratio bytes/pixel
for line in "S /O OUT.png" "S /RP:40 OUT.png" "S GAME.PAL /F OUT.png" "S GAME.PAL /FD OUT.png" \
  "T GAME.PAL /FD OUT.png" "S /PNG OUT"; do
  source=${line%% *}
  op=${line#* }
  read -r _ base <<<"$(measure "$morva ${source}1x1.png $op /Y")"
  ref=""
  for size in 320x200 1024x1024 4096x4096; do
    pixels=$((${size%x*} * ${size#*x}))
    r=$([ "$size" = 4096x4096 ] && echo 3 || echo "$rounds")
    saved=$rounds
    rounds=$r
    read -r ns kb <<<"$(measure "$morva $source$size.png $op /Y")"
    rounds=$saved
    per=$(awk -v t="$ns" -v p="$pixels" 'BEGIN { printf "%.2f", t / p }')
    [ -z "$ref" ] && ref=$per
    printf '%-24s %-10s %12s %10s %12s\n' "$source $op" "$size" "$per" \
      "$(awk -v a="$per" -v b="$ref" 'BEGIN { printf "%.3f", a / b }')" \
      "$(awk -v k="$kb" -v b="$base" -v p="$pixels" 'BEGIN { printf "%.2f", (k - b) * 1024 / p }')"
  done
done
