#include "morva/triplets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "colour/colourspace.h"
#include "morva/perceptual.h"
#include "morva/sourceio.h"
#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"

namespace morva {

namespace {

using picture::ENTRIES;

// Entry classes by the value in colors.
bool isunused(std::int16_t value) { return value == -1; }
bool isused(std::int16_t value) { return value >= 0; }
bool iskept(std::int16_t value) { return value < -1; }

const std::uint8_t* slot(const EngineResult& s, int k) { return s.sorted_palette.data() + 3 * k; }
bool unusedtriplet(const std::uint8_t* triplet) { return triplet[0] == picture::UNUSED; }
bool sametriplet(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 3) == 0; }

// Orders by the key, then by component and the next two in turn; bytes
// compare unsigned, so unused triplets (80h) go behind every 6-bit color.
bool sortsbehind(const std::uint8_t* a, float akey, const std::uint8_t* b, float bkey,
                 int component) {
  if (akey != bkey) return akey > bkey;
  for (int n = 0; n < 3; ++n) {
    int c = (component + n) % 3;
    if (a[c] != b[c]) return a[c] > b[c];
  }
  return false;
}

// The sort key of a triplet: the same for every triplet when the components
// alone decide, and past every color for an unused one.
float sortkey(const std::uint8_t* triplet, SortOrder order) {
  if (order == SortOrder::Components) return 0;
  if (unusedtriplet(triplet)) return std::numeric_limits<float>::infinity();
  colour::Lab lab = colour::vgatolab(triplet);
  if (order == SortOrder::Lightness) return lab.L;
  // Greys, below chroma 5, before every band; L* is 0..100, so a band's
  // hundreds place it.
  if (std::hypot(lab.a, lab.b) < 5) return lab.L;
  float hue = std::atan2(lab.b, lab.a) * 180 / static_cast<float>(M_PI);
  if (hue < 0) hue += 360;
  int band = std::min(static_cast<int>(hue / 30), 11);
  return 1000.0f * static_cast<float>(band + 1) + lab.L;
}

// Shell sort of the slots; identical triplets are never exchanged, and
// having one key they stay side by side.
void sortslots(EngineResult& s, std::uint8_t* order, SortOrder sortorder, int component) {
  float key[ENTRIES];
  for (int k = 0; k < ENTRIES; ++k) key[k] = sortkey(slot(s, k), sortorder);
  for (int g = 128; g > 0; g /= 2) {
    for (int i = g; i < ENTRIES; ++i) {
      for (int j = i - g;
           j >= 0 && sortsbehind(slot(s, j), key[j], slot(s, j + g), key[j + g], component);
           j -= g) {
        std::swap_ranges(s.sorted_palette.data() + 3 * j, s.sorted_palette.data() + 3 * j + 3,
                         s.sorted_palette.data() + 3 * (j + g));
        std::swap(order[j], order[j + g]);
        std::swap(key[j], key[j + g]);
      }
    }
  }
}

// Slots from k on that hold the same triplet as k: 1 when k starts no run.
int runlength(const EngineResult& s, int k) {
  int end = k + 1;
  if (!unusedtriplet(slot(s, k)))
    while (end < ENTRIES && sametriplet(slot(s, k), slot(s, end))) ++end;
  return end - k;
}

// Reorders one run of the usage order; the walk always goes down to 0.
void regroup(EngineResult& s, int first, int length,
             bool (*outoforder)(std::int16_t, std::int16_t)) {
  std::int16_t* e = s.usage_order.data() + first;
  for (int g = length / 2; g > 0; g /= 2)
    for (int i = g; i < length; ++i)
      for (int j = i - g; j >= 0; j -= g)
        if (outoforder(s.groups[e[j]], s.groups[e[j + g]])) std::swap(e[j], e[j + g]);
}

bool unusedbeforeothers(std::int16_t a, std::int16_t b) { return isunused(a) && !isunused(b); }
bool usedbeforekept(std::int16_t a, std::int16_t b) { return isused(a) && iskept(b); }

struct Counts {
  std::uint8_t entries = 0;
  std::uint8_t triplets = 0;
};

Counts countredundancy(const EngineResult& s, MergeInto mergeinto) {
  Counts counts;
  for (int first = 0, length; first < ENTRIES; first += length) {
    length = runlength(s, first);
    if (length < 2) continue;
    counts.triplets = static_cast<std::uint8_t>(counts.triplets + length - 1);
    int t = 0;
    for (int k = first; k < first + length - 1; ++k) {
      std::int16_t a = s.groups[s.usage_order.data()[k]];
      std::int16_t b = s.groups[s.usage_order.data()[k + 1]];
      if (mergeinto == MergeInto::AnyEntry) {
        if (!isunused(a) && isused(b)) ++t;
      } else if (iskept(a) && isused(b)) {
        ++t;
      } else if (t != 0 && isused(a) && isused(b)) {
        ++t;
      }
    }
    counts.entries = static_cast<std::uint8_t>(counts.entries + t);
  }
  return counts;
}

// Joins the later used entries of each run to the run's first one; returns
// the budget left.
int mergeredundant(EngineResult& s, MergeInto mergeinto, int budget) {
  for (int first = 0, length; first < ENTRIES; first += length) {
    length = runlength(s, first);
    if (length < 2) continue;
    std::int16_t representative = s.groups[s.usage_order.data()[first]];
    bool qualifies =
        mergeinto == MergeInto::AnyEntry ? !isunused(representative) : iskept(representative);
    if (!qualifies) continue;
    for (int k = first + 1; k < first + length; ++k) {
      std::int16_t& value = s.groups[s.usage_order.data()[k]];
      if (!isused(value)) continue;
      value = representative;
      if (--budget == 0) return 0;
    }
  }
  return budget;
}

// One reduction step: the closest pair of different neighbouring colors
// becomes one color, the one at the lower slot.
void mergeclosest(EngineResult& s, const std::uint8_t* order) {
  int best = -1;
  int bestdistance = 0;
  for (int k = 0; k < ENTRIES - 1; ++k) {
    if (isunused(s.groups[order[k]]) || isunused(s.groups[order[k + 1]])) continue;
    const std::uint8_t* a = slot(s, k);
    const std::uint8_t* b = slot(s, k + 1);
    if (sametriplet(a, b) || unusedtriplet(a) || unusedtriplet(b)) continue;
    int distance = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    if (best == -1 || distance < bestdistance) {
      best = k;
      bestdistance = distance;
    }
  }
  if (best == -1) return;

  std::int16_t v = s.groups[order[best]];
  std::int16_t t = s.groups[order[best + 1]];
  std::uint8_t color[3];
  std::memcpy(color, slot(s, best), 3);
  for (int m = 0; m < ENTRIES; ++m) {
    if (s.groups[order[m]] != t) continue;
    s.groups[order[m]] = v;
    std::memcpy(s.sorted_palette.data() + 3 * m, color, 3);
  }
}

// The lowest entry of e's color group.
int lowestmember(const EngineResult& s, int e) {
  int k = 0;
  while (s.groups[k] != s.groups[e]) ++k;
  return k;
}

void checkdestination(int base, int colors) {
  if (base + colors > ENTRIES)
    platform::fatal(
        "\rCannot continue! Destination palette size %d would be exceeded by %d colors!\n\r",
        ENTRIES, base + colors - ENTRIES);
}

// Color groups at base, base + 1, ... in the order of their lowest entry.
void packindices(EngineResult& s, int base) {
  int used = 0;
  for (auto value : s.groups)
    if (!isunused(value)) ++used;
  checkdestination(base, used);

  int next = base;
  for (int e = 0; e < ENTRIES; ++e) {
    if (isunused(s.groups[e])) {
      // No pixel refers to it; its own place keeps the table in range.
      s.new_indices[e] = static_cast<std::int16_t>(e);
      continue;
    }
    int lowest = lowestmember(s, e);
    s.new_indices[e] = lowest == e ? static_cast<std::int16_t>(next++) : s.new_indices[lowest];
  }
}

// Every entry keeps its place unless it is given up to another entry of its
// group or to a kept triplet; shifting closes up the places given up.
void keepplaces(EngineResult& s, int fixedbelow, bool closeup) {
  bool givenup[ENTRIES] = {};
  bool fixed[ENTRIES] = {};
  for (int e = 0; e < ENTRIES; ++e) {
    std::int16_t value = s.groups[e];
    if (e < fixedbelow) {
      // Palette 1's part of a join stays as it is.
      s.new_indices[e] = static_cast<std::int16_t>(e);
      fixed[e] = true;
    } else if (iskept(value)) {
      s.new_indices[e] = static_cast<std::int16_t>(keptindex(value));
      givenup[e] = keptindex(value) != e;
      fixed[e] = true;
    } else if (isunused(value)) {
      s.new_indices[e] = static_cast<std::int16_t>(e);
    } else {
      int lowest = lowestmember(s, e);
      s.new_indices[e] = static_cast<std::int16_t>(lowest);
      givenup[e] = lowest != e;
    }
  }
  if (!closeup) return;

  int below[ENTRIES + 1] = {};
  for (int e = 0; e < ENTRIES; ++e) below[e + 1] = below[e] + (givenup[e] ? 1 : 0);
  for (int e = 0; e < ENTRIES; ++e)
    if (!fixed[e])
      s.new_indices[e] = static_cast<std::int16_t>(s.new_indices[e] - below[s.new_indices[e]]);
}

// Sorting mode: the groups numbered from base in the usage order.
void numberbyusage(EngineResult& s, int base) {
  int groups = 0;
  for (int e = 0; e < ENTRIES; ++e)
    if (isused(s.groups[e]) && lowestmember(s, e) == e) ++groups;
  checkdestination(base, groups);

  bool numbered[ENTRIES] = {};
  int next = base;
  for (int k = 0; k < ENTRIES; ++k) {
    int e = s.usage_order.data()[k];
    std::int16_t value = s.groups[e];
    if (iskept(value)) {
      // Its own index, or that of the kept triplet it was merged into.
      s.conversion[e] = static_cast<std::uint8_t>(keptindex(value));
    } else if (isused(value)) {
      int lowest = lowestmember(s, e);
      if (!numbered[lowest]) {
        s.conversion[lowest] = static_cast<std::uint8_t>(next++);
        numbered[lowest] = true;
      }
      s.conversion[e] = s.conversion[lowest];
    }
  }
}

}  // namespace

EngineResult processtriplets(const UsageTable& usage, const std::uint8_t* palette,
                             const EngineOptions& options) {
  EngineResult s;
  s.groups = usage;
  std::memcpy(s.sorted_palette.data(), palette, picture::PALSIZE);
  std::uint8_t order[ENTRIES];
  for (int k = 0; k < ENTRIES; ++k) order[k] = static_cast<std::uint8_t>(k);
  sortslots(s, order, options.sort_order, options.component);
  for (int k = 0; k < ENTRIES; ++k) {
    s.slot_of_entry[order[k]] = static_cast<std::uint8_t>(k);
    s.usage_order[k] = order[k];
  }

  for (int first = 0, length; first < ENTRIES; first += length) {
    length = runlength(s, first);
    if (length < 2) continue;
    regroup(s, first, length, unusedbeforeothers);
    regroup(s, first, length, usedbeforekept);
  }

  Counts counts = countredundancy(s, options.merge_into);
  s.redundant_entries = counts.entries;
  s.redundant_triplets = counts.triplets;
  if (options.mode == EngineMode::CountOnly) return s;

  const int count = options.count;
  int budget = count;
  if (counts.entries != 0) {
    platform::cprintf("\rPicture has %d redundant entries. %s", counts.entries,
                      count != 0 ? "Include these in the color reduction? (Y/N)" : "Remove? (Y/N)");
    int key = getanswer();
    platform::cprintf("\r");
    platform::clreol();
    if (key == 'Y' || key == 'y')
      budget = mergeredundant(s, options.merge_into, count != 0 ? count : ENTRIES);
  }
  if (count != 0) {
    s.budget_used_by_redundant = budget == 0;
    if (options.pixels)
      reduceperceptually(s, options.pixels, budget);
    else
      for (int n = 0; n < budget; ++n) mergeclosest(s, order);
  }

  switch (options.numbering) {
    case Numbering::BySortOrder: numberbyusage(s, options.base); return s;
    case Numbering::Packed: packindices(s, options.base); break;
    case Numbering::KeepPlaces: keepplaces(s, options.fixed_below, false); break;
    case Numbering::ClosedPlaces: keepplaces(s, options.fixed_below, true); break;
  }
  for (int e = 0; e < ENTRIES; ++e) s.conversion[e] = static_cast<std::uint8_t>(s.new_indices[e]);
  return s;
}

}  // namespace morva
