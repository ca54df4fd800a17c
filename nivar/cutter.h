// Cutting the picture into boxes: the grid's places in order, each box in
// its stored byte order, and on request each distinct box once with a map
// of the grid, and boxes of one entry only left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivar/layouts.h"

namespace nivar {

// How many grid places have their whole box within the first `length`
// picture bytes.
std::size_t default_boxes(std::size_t length, const Grid& grid);

// Map entries: bits 0-13 the box number, bit 14 the box flipped left-right,
// bit 15 flipped top-bottom; a cell left out as empty is EMPTY_CELL.
constexpr std::size_t MAX_UNIQUE = 16384;
constexpr std::uint16_t FLIPPED_X = 0x4000, FLIPPED_Y = 0x8000, EMPTY_CELL = 0xFFFF;

struct CutOptions {
  bool unique = false;  // each distinct box once, and the map
  bool flips = false;   // unique: a box flipped counts as the same box
  int empty = -1;       // the entry whose boxes are left out, or -1
};

struct Cut {
  std::vector<std::uint8_t> boxes;  // in stored order, one after another
  std::vector<std::uint16_t> map;   // unique: one entry per cell taken
  std::size_t cells = 0;            // grid places taken
  std::size_t written = 0;          // boxes in `boxes`
  std::size_t empty = 0;            // cells left out as empty
};

// Cuts the first `count` places, stopping early at the end of the loaded
// data or of the grid. Distinct boxes are kept as they first appear; a cell
// is mapped to the first of them it equals as it is, else flipped
// left-right, top-bottom or both. More than MAX_UNIQUE distinct boxes still
// give them all (their number is `written`), for the caller to refuse.
Cut cut_boxes(const std::uint8_t* picture, std::size_t length, const Grid& grid,
              const BoxOrder& order, std::size_t count, const CutOptions& options = {});

}  // namespace nivar
