// The box grid over the picture and the byte order inside a box, shared by
// the cutter and the box view so that one undoes the other exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nivar/nivar.h"
#include "platform/mode13h.h"

namespace nivar {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// Where the grid starts and what lies between its boxes: columns between
// boxes across, rows between boxes down (none after the last ones).
struct Spacing {
  int x = 0, y = 0;          // the first box's top-left corner
  int gap_x = 0, gap_y = 0;  // between boxes
};

// Places of W x H boxes over a picture of width x height pixels (one byte
// each, row by row), from the spacing's corner, in grid order: left to
// right within a box row, box rows top to bottom.
struct Grid {
  Grid(int w, int h, int width = SCREEN_WIDTH, int height = SCREEN_HEIGHT, Spacing at = {});
  int W, H;
  int width, height;
  Spacing at;
  int P, Q;    // boxes per row, box rows
  int Rx, Ry;  // columns right of the grid, rows below it (the offset not counted)
  std::size_t places() const { return static_cast<std::size_t>(P) * Q; }
  // Offset of place n's top-left pixel.
  std::size_t place_offset(std::size_t n) const {
    return (static_cast<std::size_t>(at.y) + n / P * static_cast<std::size_t>(H + at.gap_y)) *
               width +
           at.x + n % P * static_cast<std::size_t>(W + at.gap_x);
  }
  // Offset of the bottom-right pixel of the box at `offset`.
  std::size_t last_pixel(std::size_t offset) const {
    return offset + static_cast<std::size_t>(H - 1) * width + W - 1;
  }
};

// How the bytes of a box are stored: its rows, its columns (-V), or, for
// the planar layout only, whole planes (-P).
enum class Arrangement { Rows, Columns, Planes };

// Where each stored byte of a box comes from: pixel[i] = y * W + x of the
// i-th byte. Rows and columns are taken in the order 0, 1, ... for the
// linear layout; for the planar one plane by plane, plane p holding the
// columns with x mod 4 = p in increasing x, which is the order of
// unchained VGA modes and still takes every column once when 4 does not
// divide W. Whole planes store plane 0's pixels of every row, row by row,
// then plane 1's, 2's and 3's; W is then a multiple of 4.
struct BoxOrder {
  int W = 1, H = 1;
  std::vector<std::uint32_t> pixel;
};

BoxOrder box_order(Layout layout, int W, int H, Arrangement arrangement);
inline BoxOrder box_order(Layout layout, int W, int H, bool vertical) {
  return box_order(layout, W, H, vertical ? Arrangement::Columns : Arrangement::Rows);
}

// Calls place(n, offset) for the grid places in order until it returns
// false or the grid is full.
template <typename Place>
void walk_grid(const Grid& grid, Place&& place) {
  for (std::size_t n = 0; n < grid.places(); ++n)
    if (!place(n, grid.place_offset(n))) return;
}

}  // namespace nivar
