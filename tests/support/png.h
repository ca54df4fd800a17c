// Reading back the PNG snapshots of the screen.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Png {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bitdepth = 0, colortype = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

// ok is false when the file cannot be opened or decoded.
Png readpng(const std::string& path);

}  // namespace testing_support
