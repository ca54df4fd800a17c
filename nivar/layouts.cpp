#include "nivar/layouts.h"

namespace nivar {

BoxOrder boxorder(Layout layout, int W, int H, bool vertical) {
  BoxOrder order;
  order.W = W;
  order.H = H;
  order.vertical = vertical;
  int c = 0;
  if (layout == Layout::Linear) {
    for (int x = 0; x < W; ++x) order.column[c++] = static_cast<std::uint16_t>(x);
  } else {
    for (int plane = 0; plane < 4; ++plane)
      for (int x = plane; x < W; x += 4) order.column[c++] = static_cast<std::uint16_t>(x);
  }
  return order;
}

}  // namespace nivar
