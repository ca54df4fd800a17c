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
int nofcolinpic(UsageTable& usage, const std::uint8_t* picture, std::size_t loaded, int start,
                int shift);
// Triplets whose red byte is not 80h.
int nofcolinpal(const std::uint8_t* palette);
// One past the highest used entry when the used entries are unbroken, else 0.
int testcipintegrity(const UsageTable& usage, int used);
// Lowest and highest used entry; both -1 when the picture uses none.
void findfirstandlastentriesinpic(const UsageTable& usage, int& first, int& last);
// First triplet in use and one past the last.
void findpallimits(const std::uint8_t* palette, int& first, int& end);
// The estimate of where a full LBM palette's colors lie, from the picture's
// entries (as nofcolinpic fills the usage table) and runs of alike triplets.
void findLBMpallimits(const UsageTable& usage, const std::uint8_t* palette, int& first, int& end);
// Marks the triplets outside first..end-1 unused.
void clearoutsidelimits(std::uint8_t* palette, int first, int end);

// What the info report and the usage view tell about a source.
struct Characteristics {
  // The picture.
  int used = 0;                         // distinct entries
  int continuousend = 0;                // testcipintegrity: 0 when the entries are broken
  int firstentry = -1, lastentry = -1;  // lowest and highest used entry
  int redundantentries = 0;
  // The palette.
  int found = 0;           // triplets in use
  int first = 0, end = 1;  // findpallimits
  bool palettecontinuous = false;
  int redundanttriplets = 0;
  int lbmfirst = 0, lbmend = 1;  // the LBM estimate, for a palette inside the picture only
  // The entries the picture uses, as nofcolinpic fills them from 0.
  UsageTable usage{};
};

// Of the first `loaded` pixels of the picture.
Characteristics characteristics(const std::uint8_t* picture, std::size_t loaded,
                                const std::uint8_t* palette, PaletteSource source);

}  // namespace morva
