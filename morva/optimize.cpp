/*
 * Makes the new palette and pixels for operations that renumber colors. build_new_palette writes
 * the triplets of the engine's groups at their new places, and build_new_picture sends the pixels
 * through a conversion table, so the two must come from the same engine result. move_entries needs
 * no engine: it shifts the palette's span as one block and fills the table itself. The palettes
 * are blocks of the run heap, while the picture is a separate Image.
 */
#include "morva/optimize.h"

#include <algorithm>
#include <cstring>

#include "morva/analysis.h"
#include "picture/rawfiles.h"
#include "platform/exit.h"

namespace morva {

using picture::ENTRIES;
using picture::PALETTE_SIZE;
using picture::UNUSED;
using platform::fatal;

namespace {

std::uint8_t* new_palette_block(RunHeap& heap) {
  std::uint8_t* block = heap.allocate(PALETTE_SIZE);
  if (!block) fatal("\rNot enough memory to process the new palette!\n\r");
  // Places that get no triplet later stay marked as free.
  memset(block, UNUSED, PALETTE_SIZE);
  return block;
}

void put_triplet(std::uint8_t* palette, int position, const std::uint8_t* triplet) {
  // The engine keeps every position inside the palette; a bad table must
  // not write outside the block.
  if (position < 0 || position > 255) return;
  memcpy(palette + 3 * position, triplet, 3);
}

}  // namespace

std::uint8_t* build_new_palette(RunHeap& heap, const EngineResult& engine, Numbering numbering,
                                const std::uint8_t* palette, int prefix, int start) {
  std::uint8_t* block = new_palette_block(heap);
  const bool packed = numbering == Numbering::Packed || numbering == Numbering::BySortOrder;
  // Copied before the groups, so a group placed below prefix overwrites the copy.
  if (prefix != -1) memcpy(block, palette, 3 * static_cast<size_t>(std::clamp(prefix, 0, ENTRIES)));

  // Members of a color group stand together in the usage order, so each
  // group writes once: at the first of its slots.
  int previous = -1;
  int next = start;
  for (int slot = 0; slot < ENTRIES; ++slot) {
    int entry = static_cast<std::uint8_t>(engine.usage_order[slot]);
    int value = engine.groups[entry];
    // Values 5, 5, -1, -1, 7 write at slots 0 and 4 when packed, but at 0, 2, 3 and 4 otherwise:
    // entries at -1 form no group, so each keeps its own triplet.
    bool writes = packed ? value >= 0 && value != previous : value != previous || value == -1;
    previous = value;
    if (!writes) continue;
    put_triplet(block, numbering == Numbering::BySortOrder ? next++ : engine.new_indices[entry],
                engine.triplet_of(entry));
  }
  return block;
}

picture::Image build_new_picture(const RunHeap& heap, const picture::Image& picture,
                                 std::size_t loaded, const ConversionTable& conversion, int shift) {
  const std::size_t pixels = picture.indices.size();
  if (pixels > heap.heap_left) fatal("\rNot enough memory to process the new picture!\n\r");
  picture::Image result;
  result.width = picture.width;
  result.height = picture.height;
  memcpy(result.palette, picture.palette, PALETTE_SIZE);
  result.defined = picture.defined;
  result.indices.assign(pixels, 0);
  const std::uint8_t* from = picture.indices.data();
  std::uint8_t* to = result.indices.data();
  // A shifted entry beyond the table wraps around, as moved entries do.
  const std::size_t count = std::min(loaded, pixels);
  // The table is indexed by the shifted entry: with shift -16, pixel 20 reads conversion[4].
  for (std::size_t i = 0; i < count; ++i) to[i] = conversion[(from[i] + shift) & 0xFF];
  return result;
}

std::uint8_t* move_entries(RunHeap& heap, const UsageTable& usage, std::uint8_t* palette, int n,
                           PaletteSource source, ConversionTable& conversion) {
  int first = 0, end = 1;
  if (source == PaletteSource::Inside) {
    estimate_lbm_palette_limits(usage, palette, first, end);
    clear_outside_limits(palette, first, end);
  } else {
    find_palette_limits(palette, first, end);
  }

  int size = end - first;
  if (size == ENTRIES) fatal("\rA full %d-color palette cannot be moved!\n\r", ENTRIES);
  // Keeps the copy at the end inside the block: size 200 at n 100 is refused as 44 too many.
  if (size + n > ENTRIES)
    fatal("\rCannot continue! Destination palette size %d would be exceeded by %d colors!\n\r",
          ENTRIES, size + n - ENTRIES);

  // With first 16 and n 32, entry 20 becomes 36. Entries at usage -1 leave their place in
  // conversion untouched.
  for (int e = 0; e < ENTRIES; ++e)
    if (usage[e] != -1) conversion[e] = static_cast<std::uint8_t>((n + e - first) & 0xFF);

  std::uint8_t* block = new_palette_block(heap);
  memcpy(block + 3 * n, palette + 3 * first, 3 * static_cast<size_t>(size));
  return block;
}

}  // namespace morva
