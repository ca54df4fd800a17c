// The body shared by the picture readers' fuzz targets: decode an
// exact-size copy (so that reading one byte too far is caught) and check
// what a successful decode promises.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour/quantize.h"
#include "picture/formats.h"
#include "vga/palette.h"

inline void fuzz_picture(picture::PictureFormat format, const std::uint8_t* data,
                         std::size_t size) {
  if (size > picture::LBM_READ_CAP) size = picture::LBM_READ_CAP;
  std::vector<std::uint8_t> file(data, data + size);
  picture::Image image;
  std::string why;
  if (!picture::decode_picture(format, file.data(), file.size(), image, why)) {
    if (why.empty()) abort();
    return;
  }
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  if (image.width < 1 || image.height < 1 || image.width > picture::LARGEST_SIDE ||
      image.height > picture::LARGEST_SIDE)
    abort();
  if (image.defined < 0 || image.defined > 256) abort();
  if (image.truecolour() ? image.rgb.size() != pixels * 3 || !image.indices.empty()
                         : image.indices.size() != pixels)
    abort();
  if (!image.alpha.empty() && image.alpha.size() != pixels) abort();
  if (!image.truecolour()) return;

  // A true-colour picture goes on to the quantizer, as on loading: every
  // pixel on a used entry of 6-bit triplets.
  std::vector<std::uint8_t> indices(pixels);
  std::uint8_t palette[768];
  colour::Quantized q =
      colour::quantize(image.rgb.data(), static_cast<int>(pixels), indices.data(), palette);
  if (q.colours < 1 || static_cast<std::size_t>(q.colours) > pixels) abort();
  for (std::uint8_t i : indices) {
    if (palette[3 * i] == vga::UNUSED) abort();
    for (int c = 0; c < 3; ++c)
      if (palette[3 * i + c] > 63) abort();
  }
}
