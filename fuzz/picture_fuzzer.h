// The body shared by the picture readers' fuzz targets: decode an
// exact-size copy (so that reading one byte too far is caught) and check
// what a successful decode promises.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/formats.h"

inline void fuzzpicture(picture::PictureFormat format, const std::uint8_t* data, std::size_t size) {
  if (size > picture::LBMREADCAP) size = picture::LBMREADCAP;
  std::vector<std::uint8_t> file(data, data + size);
  picture::Image image;
  std::string why;
  if (!picture::decodepicture(format, file.data(), file.size(), image, why)) {
    if (why.empty()) abort();
    return;
  }
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  if (image.width < 1 || image.height < 1 || image.width > 320 || image.height > 200) abort();
  if (image.defined < 0 || image.defined > 256) abort();
  if (image.truecolour() ? image.rgb.size() != pixels * 3 || !image.indices.empty()
                         : image.indices.size() != pixels)
    abort();
}
