// The distinct colours of a true-colour picture, counted, and which one
// each pixel has: quantizing and fitting work on colours, not pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace colour {

struct DistinctColours {
  std::vector<std::uint32_t> rgb;    // 0xRRGGBB, in order of first appearance
  std::vector<std::uint32_t> count;  // pixels of each
  std::vector<std::uint32_t> of;     // per pixel: its colour's number
};

DistinctColours distinctcolours(const std::uint8_t* rgb, int count);

}  // namespace colour
