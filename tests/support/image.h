// A test's raw pixels and palette as the picture the palette fixer works on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "picture/image.h"

namespace testing_support {

// width wide, as many rows as the pixels fill (the last one on 0 past them).
inline picture::Image source_image(const std::vector<std::uint8_t>& pixels,
                                   const std::vector<std::uint8_t>& palette = {}, int width = 320) {
  picture::Image image;
  picture::reset_image(image);
  image.width = width;
  image.height = static_cast<int>((pixels.size() + width - 1) / width);
  image.indices.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  std::copy(pixels.begin(), pixels.end(), image.indices.begin());
  std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 768), image.palette);
  return image;
}

}  // namespace testing_support
