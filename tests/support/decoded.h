// Decoding a picture file in memory, as the format tests look at it: whether
// it was read, why not, and the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/formats.h"
#include "picture/image.h"

namespace testing_support {

struct Decoded {
  bool ok = false;
  std::string why;
  picture::Image image;
};

inline Decoded decode(picture::PictureFormat format, const std::vector<std::uint8_t>& file) {
  Decoded d;
  d.ok = picture::decode_picture(format, file.data(), file.size(), d.image, d.why);
  return d;
}

}  // namespace testing_support
