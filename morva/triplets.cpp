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
bool is_unused(std::int16_t value) { return value == -1; }
bool is_used(std::int16_t value) { return value >= 0; }
bool is_kept(std::int16_t value) { return value < -1; }

const std::uint8_t* slot(const EngineResult& s, int k) { return s.sorted_palette.data() + 3 * k; }
bool unused_triplet(const std::uint8_t* triplet) { return triplet[0] == picture::UNUSED; }
bool same_triplet(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, 3) == 0;
}

// Orders by the key, then by component and the next two in turn; bytes
// compare unsigned, so unused triplets (80h) go behind every 6-bit color.
bool sorts_behind(const std::uint8_t* a, float a_key, const std::uint8_t* b, float b_key,
                  int component) {
  if (a_key != b_key) return a_key > b_key;
  for (int n = 0; n < 3; ++n) {
    int c = (component + n) % 3;
    if (a[c] != b[c]) return a[c] > b[c];
  }
  return false;
}

// The sort key of a triplet: the same for every triplet when the components
// alone decide, and past every color for an unused one.
float sort_key(const std::uint8_t* triplet, SortOrder order) {
  if (order == SortOrder::Components) return 0;
  if (unused_triplet(triplet)) return std::numeric_limits<float>::infinity();
  colour::Lab lab = colour::vga_to_lab(triplet);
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
void sort_slots(EngineResult& s, std::uint8_t* order, SortOrder sort_order, int component) {
  float key[ENTRIES];
  for (int k = 0; k < ENTRIES; ++k) key[k] = sort_key(slot(s, k), sort_order);
  for (int g = 128; g > 0; g /= 2) {
    for (int i = g; i < ENTRIES; ++i) {
      for (int j = i - g;
           j >= 0 && sorts_behind(slot(s, j), key[j], slot(s, j + g), key[j + g], component);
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
int run_length(const EngineResult& s, int k) {
  int end = k + 1;
  if (!unused_triplet(slot(s, k)))
    while (end < ENTRIES && same_triplet(slot(s, k), slot(s, end))) ++end;
  return end - k;
}

// Reorders one run of the usage order; the walk always goes down to 0.
void regroup(EngineResult& s, int first, int length,
             bool (*out_of_order)(std::int16_t, std::int16_t)) {
  std::int16_t* e = s.usage_order.data() + first;
  for (int g = length / 2; g > 0; g /= 2)
    for (int i = g; i < length; ++i)
      for (int j = i - g; j >= 0; j -= g)
        if (out_of_order(s.groups[e[j]], s.groups[e[j + g]])) std::swap(e[j], e[j + g]);
}

bool unused_before_others(std::int16_t a, std::int16_t b) { return is_unused(a) && !is_unused(b); }
bool used_before_kept(std::int16_t a, std::int16_t b) { return is_used(a) && is_kept(b); }

struct Counts {
  std::uint8_t entries = 0;
  std::uint8_t triplets = 0;
};

Counts count_redundancy(const EngineResult& s, MergeInto merge_into) {
  Counts counts;
  for (int first = 0, length; first < ENTRIES; first += length) {
    length = run_length(s, first);
    if (length < 2) continue;
    counts.triplets = static_cast<std::uint8_t>(counts.triplets + length - 1);
    int t = 0;
    for (int k = first; k < first + length - 1; ++k) {
      std::int16_t a = s.groups[s.usage_order.data()[k]];
      std::int16_t b = s.groups[s.usage_order.data()[k + 1]];
      if (merge_into == MergeInto::AnyEntry) {
        if (!is_unused(a) && is_used(b)) ++t;
      } else if (is_kept(a) && is_used(b)) {
        ++t;
      } else if (t != 0 && is_used(a) && is_used(b)) {
        ++t;
      }
    }
    counts.entries = static_cast<std::uint8_t>(counts.entries + t);
  }
  return counts;
}

// Joins the later used entries of each run to the run's first one; returns
// the budget left.
int merge_redundant(EngineResult& s, MergeInto merge_into, int budget) {
  for (int first = 0, length; first < ENTRIES; first += length) {
    length = run_length(s, first);
    if (length < 2) continue;
    std::int16_t representative = s.groups[s.usage_order.data()[first]];
    bool qualifies =
        merge_into == MergeInto::AnyEntry ? !is_unused(representative) : is_kept(representative);
    if (!qualifies) continue;
    for (int k = first + 1; k < first + length; ++k) {
      std::int16_t& value = s.groups[s.usage_order.data()[k]];
      if (!is_used(value)) continue;
      value = representative;
      if (--budget == 0) return 0;
    }
  }
  return budget;
}

// One reduction step: the closest pair of different neighbouring colors
// becomes one color, the one at the lower slot.
void merge_closest(EngineResult& s, const std::uint8_t* order) {
  int best = -1;
  int best_distance = 0;
  for (int k = 0; k < ENTRIES - 1; ++k) {
    if (is_unused(s.groups[order[k]]) || is_unused(s.groups[order[k + 1]])) continue;
    const std::uint8_t* a = slot(s, k);
    const std::uint8_t* b = slot(s, k + 1);
    if (same_triplet(a, b) || unused_triplet(a) || unused_triplet(b)) continue;
    int distance = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    if (best == -1 || distance < best_distance) {
      best = k;
      best_distance = distance;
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
int lowest_member(const EngineResult& s, int e) {
  int k = 0;
  while (s.groups[k] != s.groups[e]) ++k;
  return k;
}

void check_destination(int base, int colors) {
  if (base + colors > ENTRIES)
    platform::fatal(
        "\rCannot continue! Destination palette size %d would be exceeded by %d colors!\n\r",
        ENTRIES, base + colors - ENTRIES);
}

// Color groups at base, base + 1, ... in the order of their lowest entry.
void pack_indices(EngineResult& s, int base) {
  int used = 0;
  for (auto value : s.groups)
    if (!is_unused(value)) ++used;
  check_destination(base, used);

  int next = base;
  for (int e = 0; e < ENTRIES; ++e) {
    if (is_unused(s.groups[e])) {
      // No pixel refers to it; its own place keeps the table in range.
      s.new_indices[e] = static_cast<std::int16_t>(e);
      continue;
    }
    int lowest = lowest_member(s, e);
    s.new_indices[e] = lowest == e ? static_cast<std::int16_t>(next++) : s.new_indices[lowest];
  }
}

// Every entry keeps its place unless it is given up to another entry of its
// group or to a kept triplet; shifting closes up the places given up.
void keep_places(EngineResult& s, int fixed_below, bool close_up) {
  bool given_up[ENTRIES] = {};
  bool fixed[ENTRIES] = {};
  for (int e = 0; e < ENTRIES; ++e) {
    std::int16_t value = s.groups[e];
    if (e < fixed_below) {
      // Palette 1's part of a join stays as it is.
      s.new_indices[e] = static_cast<std::int16_t>(e);
      fixed[e] = true;
    } else if (is_kept(value)) {
      s.new_indices[e] = static_cast<std::int16_t>(kept_index(value));
      given_up[e] = kept_index(value) != e;
      fixed[e] = true;
    } else if (is_unused(value)) {
      s.new_indices[e] = static_cast<std::int16_t>(e);
    } else {
      int lowest = lowest_member(s, e);
      s.new_indices[e] = static_cast<std::int16_t>(lowest);
      given_up[e] = lowest != e;
    }
  }
  if (!close_up) return;

  int below[ENTRIES + 1] = {};
  for (int e = 0; e < ENTRIES; ++e) below[e + 1] = below[e] + (given_up[e] ? 1 : 0);
  for (int e = 0; e < ENTRIES; ++e)
    if (!fixed[e])
      s.new_indices[e] = static_cast<std::int16_t>(s.new_indices[e] - below[s.new_indices[e]]);
}

// Sorting mode: the groups numbered from base in the usage order.
void number_by_usage(EngineResult& s, int base) {
  int groups = 0;
  for (int e = 0; e < ENTRIES; ++e)
    if (is_used(s.groups[e]) && lowest_member(s, e) == e) ++groups;
  check_destination(base, groups);

  bool numbered[ENTRIES] = {};
  int next = base;
  for (int k = 0; k < ENTRIES; ++k) {
    int e = s.usage_order.data()[k];
    std::int16_t value = s.groups[e];
    if (is_kept(value)) {
      // Its own index, or that of the kept triplet it was merged into.
      s.conversion[e] = static_cast<std::uint8_t>(kept_index(value));
    } else if (is_used(value)) {
      int lowest = lowest_member(s, e);
      if (!numbered[lowest]) {
        s.conversion[lowest] = static_cast<std::uint8_t>(next++);
        numbered[lowest] = true;
      }
      s.conversion[e] = s.conversion[lowest];
    }
  }
}

}  // namespace

EngineResult process_triplets(const UsageTable& usage, const std::uint8_t* palette,
                              const EngineOptions& options) {
  EngineResult s;
  s.groups = usage;
  std::memcpy(s.sorted_palette.data(), palette, picture::PALETTE_SIZE);
  std::uint8_t order[ENTRIES];
  for (int k = 0; k < ENTRIES; ++k) order[k] = static_cast<std::uint8_t>(k);
  sort_slots(s, order, options.sort_order, options.component);
  for (int k = 0; k < ENTRIES; ++k) {
    s.slot_of_entry[order[k]] = static_cast<std::uint8_t>(k);
    s.usage_order[k] = order[k];
  }

  for (int first = 0, length; first < ENTRIES; first += length) {
    length = run_length(s, first);
    if (length < 2) continue;
    regroup(s, first, length, unused_before_others);
    regroup(s, first, length, used_before_kept);
  }

  Counts counts = count_redundancy(s, options.merge_into);
  s.redundant_entries = counts.entries;
  s.redundant_triplets = counts.triplets;
  if (options.mode == EngineMode::CountOnly) return s;

  const int count = options.count;
  int budget = count;
  if (counts.entries != 0) {
    platform::console_printf(
        "\rPicture has %d redundant entries. %s", counts.entries,
        count != 0 ? "Include these in the color reduction? (Y/N)" : "Remove? (Y/N)");
    int key = get_answer();
    platform::console_printf("\r");
    platform::console_clear_to_end_of_line();
    if (key == 'Y' || key == 'y')
      budget = merge_redundant(s, options.merge_into, count != 0 ? count : ENTRIES);
  }
  if (count != 0) {
    s.budget_used_by_redundant = budget == 0;
    if (options.pixels)
      reduce_perceptually(s, options.pixels, budget);
    else
      for (int n = 0; n < budget; ++n) merge_closest(s, order);
  }

  switch (options.numbering) {
    case Numbering::BySortOrder: number_by_usage(s, options.base); return s;
    case Numbering::Packed: pack_indices(s, options.base); break;
    case Numbering::KeepPlaces: keep_places(s, options.fixed_below, false); break;
    case Numbering::ClosedPlaces: keep_places(s, options.fixed_below, true); break;
  }
  for (int e = 0; e < ENTRIES; ++e) s.conversion[e] = static_cast<std::uint8_t>(s.new_indices[e]);
  return s;
}

}  // namespace morva
