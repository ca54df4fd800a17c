// The distinct colours of a true-colour picture, counted, and which one
// each pixel has: quantizing and fitting work on colours, not pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/colourspace.h"

namespace colour {

struct DistinctColours {
  std::vector<std::uint32_t> rgb;    // 0xRRGGBB, in order of first appearance
  std::vector<std::uint32_t> count;  // pixels of each
  std::vector<std::uint32_t> of;     // per pixel: its colour's number
};

DistinctColours distinctcolours(const std::uint8_t* rgb, int count);

// The CIELAB colour of each, in the same order.
std::vector<Lab> labsof(const DistinctColours& d);

}  // namespace colour
