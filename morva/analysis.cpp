/*
 * Measures which of the 256 entries a picture's pixels use and which triplets its palette holds.
 * The usage table links the steps: count_picture_colours fills it, and the range, continuity and
 * LBM estimate functions read it, so it has to come first. characteristics runs them in that order
 * and gathers the results. Palette-side counts rest on the red byte alone, through in_use.
 */
#include "morva/analysis.h"

#include <cstring>

#include "morva/triplets.h"
#include "picture/rawfiles.h"

namespace morva {

using picture::ENTRIES;

namespace {

bool in_use(const std::uint8_t* palette, int i) { return palette[3 * i] != picture::UNUSED; }

}  // namespace

int count_picture_colours(UsageTable& usage, const std::uint8_t* picture, std::size_t loaded,
                          int start, int shift) {
  usage.fill(-1);
  int count = 0;
  for (std::size_t i = 0; i < loaded; ++i) {
    int k = picture[i] + shift;
    // Pixels shifted off the table belong to no entry; the caller should not pass them.
    if (k < 0 || k > 255) continue;
    // Only the first sighting numbers an entry: pixels 7, 7, 3 with start 10 and shift 0 give
    // entry 7 the number 10, entry 3 the number 11, and a count of 2.
    if (usage[k] == -1) usage[k] = static_cast<std::int16_t>(start + count++);
  }
  return count;
}

int count_used_triplets(const std::uint8_t* palette) {
  int found = 0;
  for (int i = 0; i < ENTRIES; ++i)
    if (in_use(palette, i)) ++found;
  return found;
}

int unbroken_entries_end(const UsageTable& usage, int used) {
  int remaining = used;
  int position = 0;
  for (int k = 0; k < ENTRIES; ++k) {
    // Used entries 4 to 6 end at 7. With 4 and 6 alone, the gap at 5 breaks off with one
    // remaining, hence 0.
    if (usage[k] != -1)
      --remaining;
    else if (remaining != used)
      break;
    position = k + 1;
  }
  return remaining == 0 ? position : 0;
}

void find_used_entry_range(const UsageTable& usage, int& first, int& last) {
  first = -1;
  // Defined even for a picture that uses nothing.
  last = -1;
  for (int k = 0; k < ENTRIES; ++k) {
    if (usage[k] == -1) continue;
    if (first == -1) first = k;
    last = k;
  }
}

void find_palette_limits(const std::uint8_t* palette, int& first, int& end) {
  end = 0;
  first = -1;
  for (int i = 0; i < ENTRIES; ++i) {
    if (!in_use(palette, i)) continue;
    if (first == -1) first = i;
    end = i;
  }
  if (first == -1) first = 0;
  // Until here end is the last index itself; a palette with nothing in use yields 0 and 1.
  ++end;
}

void estimate_lbm_palette_limits(const UsageTable& usage, const std::uint8_t* palette, int& first,
                                 int& end) {
  int lowest, highest;
  find_used_entry_range(usage, lowest, highest);

  first = lowest;
  end = ENTRIES;
  // Stops at 254 because each triplet is compared with its successor.
  for (int i = 0; i < 255; ++i) {
    const std::uint8_t* a = palette + 3 * i;
    if (std::memcmp(a, a + 3, 3) == 0) {
      if (i > highest) {
        end = i;
        break;
      }
    } else if (first == lowest && i + 1 < lowest) {
      // Only the first differing pair below the lowest used entry moves first: if triplets 0 to 9
      // are alike and 10 differs, first becomes 10.
      first = i == 0 ? 0 : i + 1;
    }
  }
  // No entry used at all: the estimate still has to lie inside the palette.
  if (first < 0) first = 0;
}

void clear_outside_limits(std::uint8_t* palette, int first, int end) {
  std::memset(palette, picture::UNUSED, 3 * first);
  std::memset(palette + 3 * end, picture::UNUSED, 3 * (ENTRIES - end));
}

Characteristics characteristics(const std::uint8_t* picture, std::size_t loaded,
                                const std::uint8_t* palette, PaletteSource source) {
  Characteristics c;
  c.used = count_picture_colours(c.usage, picture, loaded, 0, 0);
  c.continuous_end = unbroken_entries_end(c.usage, c.used);
  find_used_entry_range(c.usage, c.first_entry, c.last_entry);
  EngineOptions counting;
  counting.mode = EngineMode::CountOnly;
  const EngineResult redundancy = process_triplets(c.usage, palette, counting);
  c.redundant_entries = redundancy.redundant_entries;
  c.redundant_triplets = redundancy.redundant_triplets;

  c.found = count_used_triplets(palette);
  find_palette_limits(palette, c.first, c.end);
  // Without gaps the span equals the count: first 16, end 32, found 16.
  c.palette_continuous = c.end - c.found == c.first;
  if (source == PaletteSource::Inside)
    estimate_lbm_palette_limits(c.usage, palette, c.lbm_first, c.lbm_end);
  return c;
}

}  // namespace morva
