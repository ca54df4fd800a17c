#include "nivar/cutter.h"

namespace nivar {

std::uint16_t defaultboxes(std::uint16_t length, int W, int H) {
  const Grid grid(W, H);
  const unsigned L = length;
  const unsigned boxrow = static_cast<unsigned>(H * SCREEN_WIDTH);
  unsigned count = L / boxrow * static_cast<unsigned>(grid.P);
  // Boxes of the partly loaded box row whose bottom row is loaded far enough.
  if (H == 1) {
    count += L % SCREEN_WIDTH / static_cast<unsigned>(W);
  } else {
    unsigned rest = L - L / boxrow * boxrow;
    unsigned upper = static_cast<unsigned>((H - 1) * SCREEN_WIDTH);
    if (rest >= upper) count += (rest - upper) / static_cast<unsigned>(W);
  }
  return static_cast<std::uint16_t>(count);
}

std::uint16_t writeboxes(const std::uint8_t* picture, std::uint16_t length, const BoxOrder& order,
                         std::uint16_t count, platform::ReplacingFile& out) {
  return cutboxes(picture, length, order, count, [&](std::uint8_t byte) { out.put(byte); });
}

}  // namespace nivar
