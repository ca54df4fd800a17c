// The box grid over the picture and the byte order inside a box, shared by
// the cutter and the box view so that one undoes the other exactly.
#pragma once

#include <array>
#include <cstdint>

#include "nivar/nivar.h"
#include "platform/mode13h.h"

namespace nivar {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// Places of W x H boxes from the picture's top-left corner, in grid order:
// left to right within a box row, box rows top to bottom.
struct Grid {
  Grid(int w, int h)
      : W(w),
        H(h),
        P(SCREEN_WIDTH / w),
        Q(SCREEN_HEIGHT / h),
        Rx(SCREEN_WIDTH % w),
        Ry(SCREEN_HEIGHT % h) {}
  int W, H;
  int P, Q;    // boxes per row, box rows
  int Rx, Ry;  // columns right of the grid, rows below it
  unsigned places() const { return static_cast<unsigned>(P * Q); }
  // Offset of place n's top-left pixel.
  unsigned placeoffset(unsigned n) const {
    return n / P * static_cast<unsigned>(H * SCREEN_WIDTH) + n % P * static_cast<unsigned>(W);
  }
  // Offset of the bottom-right pixel of the box at `offset`.
  unsigned lastpixel(unsigned offset) const {
    return offset + static_cast<unsigned>((H - 1) * SCREEN_WIDTH + W - 1);
  }
};

// Where each stored byte of a box comes from. Rows (horizontal) or columns
// (vertical) are stored in the order of `column`: 0, 1, ... for the linear
// layout; for the planar one plane by plane, plane p holding the columns
// with x mod 4 = p in increasing x, which is the order of unchained VGA
// modes and still takes every column once when 4 does not divide W.
struct BoxOrder {
  int W = 1, H = 1;
  bool vertical = false;
  std::array<std::uint16_t, SCREEN_WIDTH> column{};
};

BoxOrder boxorder(Layout layout, int W, int H, bool vertical);

// Calls visit(offset) for each byte of a box in stored order, with the
// offset of its pixel from the box's top-left pixel.
template <typename Visit>
void walkbox(const BoxOrder& order, Visit&& visit) {
  if (order.vertical) {
    for (int c = 0; c < order.W; ++c)
      for (unsigned y = 0, x = order.column[c]; y < static_cast<unsigned>(order.H); ++y)
        visit(y * SCREEN_WIDTH + x);
  } else {
    for (unsigned y = 0; y < static_cast<unsigned>(order.H); ++y)
      for (int c = 0; c < order.W; ++c) visit(y * SCREEN_WIDTH + order.column[c]);
  }
}

// Calls place(n, offset) for the grid places in order until it returns
// false or the grid is full.
template <typename Place>
void walkgrid(const Grid& grid, Place&& place) {
  for (unsigned n = 0; n < grid.places(); ++n)
    if (!place(n, grid.placeoffset(n))) return;
}

}  // namespace nivar
