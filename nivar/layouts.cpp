/*
 * Works out how many boxes fit over a picture and in which order the pixels of one box are stored.
 * The grid's constructor measures both directions by the same rule, and box_order lists source
 * positions, so a box can be copied by following the list.
 */
#include "nivar/layouts.h"

namespace nivar {

namespace {

// Boxes of `size` with `gap` between them in `room`, and what is left.
void fit(int room, int size, int gap, int& count, int& rest) {
  // No gap follows the last box: room 100, size 30 and gap 5 give 70 / 35 + 1 = 3 boxes and rest
  // 0. Size plus gap must not be 0.
  count = room >= size ? (room - size) / (size + gap) + 1 : 0;
  rest = count > 0 ? room - (count * size + (count - 1) * gap) : room < 0 ? 0 : room;
}

}  // namespace

Grid::Grid(int w, int h, int width_, int height_, Spacing at_)
    : W(w), H(h), width(width_), height(height_), at(at_) {
  fit(width - at.x, W, at.gap_x, P, Rx);
  fit(height - at.y, H, at.gap_y, Q, Ry);
}

BoxOrder box_order(Layout layout, int W, int H, Arrangement arrangement) {
  BoxOrder order;
  order.W = W;
  order.H = H;
  order.pixel.reserve(static_cast<std::size_t>(W) * H);
  auto at = [&](int x, int y) { order.pixel.push_back(static_cast<std::uint32_t>(y * W + x)); };
  if (arrangement == Arrangement::Planes) {
    for (int plane = 0; plane < 4; ++plane)
      for (int y = 0; y < H; ++y)
        for (int x = plane; x < W; x += 4) at(x, y);
    return order;
  }
  std::vector<int> column;
  if (layout == Layout::Linear) {
    for (int x = 0; x < W; ++x) column.push_back(x);
  } else {
    // Width 6 gives the columns 0, 4, 1, 5, 2, 3.
    for (int plane = 0; plane < 4; ++plane)
      for (int x = plane; x < W; x += 4) column.push_back(x);
  }
  if (arrangement == Arrangement::Columns) {
    for (int x : column)
      for (int y = 0; y < H; ++y) at(x, y);
  } else {
    for (int y = 0; y < H; ++y)
      for (int x : column) at(x, y);
  }
  return order;
}

}  // namespace nivar
