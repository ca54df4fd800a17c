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

DistinctColours distinct_colours(const std::uint8_t* rgb, int count);

// The same colours and counts without the number of each pixel: a table
// that grows with the colours, not the pixels, and gives a colour's number
// when asked.
class ColourNumbers {
 public:
  ColourNumbers(const std::uint8_t* rgb, int count);
  std::vector<std::uint32_t> rgb;    // 0xRRGGBB, in order of first appearance
  std::vector<std::uint32_t> count;  // pixels of each
  std::uint32_t number_of(std::uint32_t colour) const;

 private:
  void insert(std::uint32_t number);
  // Numbers into rgb; EMPTY where free.
  static constexpr std::uint32_t EMPTY = UINT32_MAX;
  std::vector<std::uint32_t> slots_;
};

// The CIELAB colour of each, in the same order.
std::vector<Lab> labs_of(const DistinctColours& d);

}  // namespace colour
