// Reading back the PNG snapshots that the screen writes at each wait for a
// key in graphics mode.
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

Png readpng(const std::string& path);

// Expects the snapshot at `path` to be the 320x200 `picture` shown through
// the DAC loaded from `palette`.
void expectsnapshot(const std::string& path, const std::vector<std::uint8_t>& picture,
                    const std::vector<std::uint8_t>& palette);

}  // namespace testing_support
