// Cutting the picture into boxes and writing them, one after another, into
// a box file.
#pragma once

#include <cstdint>

#include "nivar/layouts.h"
#include "platform/files.h"

namespace nivar {

// How many grid places of W x H have their whole box within the first
// `length` picture bytes.
std::uint16_t defaultboxes(std::uint16_t length, int W, int H);

// Hands the bytes of the first `count` boxes to put(byte), in grid order,
// stopping early at the end of the loaded data or of the grid. Returns the
// number of boxes taken.
template <typename Put>
std::uint16_t cutboxes(const std::uint8_t* picture, std::uint16_t length, const BoxOrder& order,
                       std::uint16_t count, Put&& put) {
  Grid grid(order.W, order.H);
  std::uint16_t taken = 0;
  walkgrid(grid, [&](unsigned n, unsigned offset) {
    if (n >= count || grid.lastpixel(offset) >= length) return false;
    const std::uint8_t* box = picture + offset;
    walkbox(order, [&](unsigned pixel) { put(box[pixel]); });
    taken = static_cast<std::uint16_t>(n + 1);
    return true;
  });
  return taken;
}

// cutboxes into a file; a failed write shows when the file is committed.
std::uint16_t writeboxes(const std::uint8_t* picture, std::uint16_t length, const BoxOrder& order,
                         std::uint16_t count, platform::ReplacingFile& out);

}  // namespace nivar
