// Reading back the PNG snapshots of the screen; true-colour PNG files for
// peer tools.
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
  std::vector<png_byte> trns;  // the opacities of the first palette entries (tRNS)
  std::vector<std::uint8_t> pixels;
};

// Writes an 8-bit picture of width, height, colortype, pixels (rows of
// bytes as the colour type has them), palette and trns; false on failure.
bool writepng(const std::string& path, const Png& picture);

// ok is false when the file cannot be opened or decoded.
Png readpng(const std::string& path);

// 8-bit RGB, 3 bytes a pixel, rows top first. Reading expands any PNG to
// that (palette, low bit depths, grey) and drops alpha; empty on failure.
bool writergbpng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb);
std::vector<std::uint8_t> readrgbpng(const std::string& path);

}  // namespace testing_support
