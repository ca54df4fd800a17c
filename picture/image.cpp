#include "picture/image.h"

#include <cstring>

#include "picture/rawfiles.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace picture {

void eightbitpalette(const std::uint8_t* palette, std::uint8_t* out) {
  for (int i = 0; i < 256; ++i) {
    bool unused = palette[3 * i] == UNUSED;
    for (int c = 0; c < 3; ++c) out[3 * i + c] = unused ? 0 : eightbit(palette[3 * i + c]);
  }
}

void resetimage(Image& image) {
  image.width = image.height = 0;
  image.indices.clear();
  image.rgb.clear();
  memset(image.palette, UNUSED, sizeof image.palette);
  image.defined = 0;
}

std::string sizeproblem(long width, long height) {
  if (width <= 0 || height <= 0)
    return "it says it is " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
  if (width > MAXWIDTH || height > MAXHEIGHT)
    return "it is " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels, larger than 320x200";
  return {};
}

void indexedfromtruecolour(Image& image, const char* name) {
  if (image.truecolour())
    platform::fatal("\r%s is a true-colour picture; only pictures with a palette can be read!\n\r",
                    platform::shownname(name).c_str());
}

void placeimage(Image& image, const char* name, std::uint8_t* picture, std::uint8_t* palette,
                bool note) {
  std::string problem = sizeproblem(image.width, image.height);
  if (!problem.empty())
    platform::fatal("\rCan't read %s: %s!\n\r", platform::shownname(name).c_str(), problem.c_str());
  indexedfromtruecolour(image, name);
  const std::size_t w = image.width, h = image.height;
  if (w < MAXWIDTH || h < MAXHEIGHT) {
    memset(picture, 0, PICSIZE);
    if (note)
      platform::cprintf("\r%s is %zux%zu pixels: placed at the top left of 320x200.\n\r",
                        platform::shownname(name).c_str(), w, h);
  }
  for (std::size_t y = 0; y < h; ++y) memcpy(picture + y * MAXWIDTH, &image.indices[y * w], w);
  memcpy(palette, image.palette, 3 * static_cast<std::size_t>(image.defined));
}

}  // namespace picture
