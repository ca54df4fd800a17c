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
  int bit_depth = 0, color_type = 0;
  std::vector<png_color> palette;
  std::vector<png_byte> trns;  // the opacities of the first palette entries (tRNS)
  std::vector<std::uint8_t> pixels;
};

// Writes a picture of width, height, bit_depth (8 when 0), color_type, pixels
// (rows as the colour type and depth have them), palette and trns; false on
// failure.
bool write_png(const std::string& path, const Png& picture);

// ok is false when the file cannot be opened or decoded.
Png read_png(const std::string& path);

// 8-bit RGB, 3 bytes a pixel, rows top first (with depth 16, 6 bytes a
// pixel, each sample big-endian). Reading expands any PNG to 8-bit RGB
// (palette, low bit depths, grey) and drops alpha; empty on failure.
bool write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb, int depth = 8);
std::vector<std::uint8_t> read_rgb_png(const std::string& path);

}  // namespace testing_support
