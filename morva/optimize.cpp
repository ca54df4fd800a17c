#include "morva/optimize.h"

#include <algorithm>
#include <cstring>

#include "morva/analysis.h"
#include "picture/rawfiles.h"
#include "platform/exit.h"

namespace morva {

using picture::ENTRIES;
using picture::PALSIZE;
using picture::UNUSED;
using platform::fatal;

namespace {

std::uint8_t* newpaletteblock(MorvaState& s) {
  std::uint8_t* block = s.allocate(PALSIZE);
  if (!block) fatal("\rNot enough memory to process the new palette!\n\r");
  memset(block, UNUSED, PALSIZE);
  return block;
}

void puttriplet(std::uint8_t* palette, int position, const std::uint8_t* triplet) {
  // The engine keeps every position inside the palette; a bad table must
  // not write outside the block.
  if (position < 0 || position > 255) return;
  memcpy(palette + 3 * position, triplet, 3);
}

}  // namespace

std::uint8_t* createnewpal(MorvaState& s, const std::uint8_t* palette, int prefix, int start) {
  std::uint8_t* block = newpaletteblock(s);
  if (prefix != -1) memcpy(block, palette, 3 * static_cast<size_t>(std::clamp(prefix, 0, ENTRIES)));

  // Members of a color group stand together in the usage order, so each
  // group writes once: at the first of its slots.
  int previous = -1;
  int next = start;
  for (int slot = 0; slot < ENTRIES; ++slot) {
    int entry = static_cast<std::uint8_t>(s.sortedbyusage[slot]);
    int value = s.colors[entry];
    bool writes =
        s.optimization_on == 1 ? value >= 0 && value != previous : value != previous || value == -1;
    previous = value;
    if (!writes) continue;
    const std::uint8_t* triplet = s.sortedpal + 3 * s.origentries_loc[entry];
    puttriplet(block, s.sort_entries == 1 ? next++ : s.newcolors[entry], triplet);
  }
  return block;
}

picture::Image createnewpic(MorvaState& s, const picture::Image& picture, int shift) {
  const std::size_t pixels = picture.indices.size();
  if (pixels > s.heapleft) fatal("\rNot enough memory to process the new picture!\n\r");
  picture::Image result;
  result.width = picture.width;
  result.height = picture.height;
  memcpy(result.palette, picture.palette, PALSIZE);
  result.defined = picture.defined;
  result.indices.assign(pixels, 0);
  const std::uint8_t* from = picture.indices.data();
  std::uint8_t* to = result.indices.data();
  // A shifted entry beyond the table wraps around, as moved entries do.
  const std::size_t count = std::min(s.loaded, pixels);
  for (std::size_t i = 0; i < count; ++i) to[i] = s.convtabl[(from[i] + shift) & 0xFF];
  return result;
}

std::uint8_t* move_entries(MorvaState& s, std::uint8_t* palette, int n, int lbm) {
  int first = 0, end = 1;
  if (lbm == 1) {
    findLBMpallimits(s, palette, first, end);
    clearoutsidelimits(palette, first, end);
  } else {
    findpallimits(palette, first, end);
  }

  int size = end - first;
  if (size == ENTRIES) fatal("\rA full %d-color palette cannot be moved!\n\r", ENTRIES);
  if (size + n > ENTRIES)
    fatal("\rCannot continue! Destination palette size %d would be exceeded by %d colors!\n\r",
          ENTRIES, size + n - ENTRIES);

  for (int e = 0; e < ENTRIES; ++e)
    if (s.colors[e] != -1) s.convtabl[e] = static_cast<std::uint8_t>((n + e - first) & 0xFF);

  std::uint8_t* block = newpaletteblock(s);
  memcpy(block + 3 * n, palette + 3 * first, 3 * static_cast<size_t>(size));
  return block;
}

}  // namespace morva
