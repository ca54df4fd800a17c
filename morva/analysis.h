// Which color entries a picture uses and which triplets a palette holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "morva/tables.h"

namespace morva {

// Fills the usage table from the first `loaded` pixels (first appearance
// order, numbered from start; pixel + shift indexes it) and returns the
// number of distinct entries used. A pixel that the shift moves outside
// 0..255 is passed over.
int count_picture_colours(UsageTable& usage, const std::uint8_t* picture, std::size_t loaded,
                          int start, int shift);
// Triplets whose red byte is not 80h.
int count_used_triplets(const std::uint8_t* palette);
// One past the highest used entry when the used entries are unbroken, else 0.
int unbroken_entries_end(const UsageTable& usage, int used);
// Lowest and highest used entry; both -1 when the picture uses none.
void find_used_entry_range(const UsageTable& usage, int& first, int& last);
// First triplet in use and one past the last.
void find_palette_limits(const std::uint8_t* palette, int& first, int& end);
// The estimate of where a full LBM palette's colors lie, from the picture's
// entries (as count_picture_colours fills the usage table) and runs of alike triplets.
void estimate_lbm_palette_limits(const UsageTable& usage, const std::uint8_t* palette, int& first,
                                 int& end);
// Marks the triplets outside first..end-1 unused.
void clear_outside_limits(std::uint8_t* palette, int first, int end);

// What the info report and the usage view tell about a source.
struct Characteristics {
  // The picture.
  int used = 0;                           // distinct entries
  int continuous_end = 0;                 // unbroken_entries_end: 0 when the entries are broken
  int first_entry = -1, last_entry = -1;  // lowest and highest used entry
  int redundant_entries = 0;
  // The palette.
  int found = 0;           // triplets in use
  int first = 0, end = 1;  // find_palette_limits
  bool palette_continuous = false;
  int redundant_triplets = 0;
  int lbm_first = 0, lbm_end = 1;  // the LBM estimate, for a palette inside the picture only
  // The entries the picture uses, as count_picture_colours fills them from 0.
  UsageTable usage{};
};

// Of the first `loaded` pixels of the picture.
Characteristics characteristics(const std::uint8_t* picture, std::size_t loaded,
                                const std::uint8_t* palette, PaletteSource source);

}  // namespace morva
